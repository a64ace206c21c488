#!/usr/bin/env bash
# Times the text restorer's /D restore of a full 2.88 MB diskette image (the
# self-restoring file run as a program, process start included) against a bare
# zlib raw inflate of the same stream written to a file (median of RUNS runs
# each, alternating), and reports the restorer's peak memory.
# Targets: restore at most 1.3 times the bare inflate; peak memory the track
# buffer, the 32 KB window and the input buffer plus a small constant.
#   bench/dos_restore_bench.sh [RUNS]      (KOVA_BUILD selects the build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
runs=${1:-31}

if [ ! -x "$build/tools/kova" ] || [ ! -x "$build/stub/kova-stub" ] ||
   [ ! -x "$build/bench/kova-bench-zlib" ]; then
  "$root/scripts/build.sh"
fi
kova=$build/tools/kova
zlib=$build/bench/kova-bench-zlib

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A full 2.88 MB diskette of mixed content: source text, program code and
# numbers.
mformat -C -f 2880 -v KOVABENCH -i disk.img ::
find "$root/image" "$root/dos" "$root/platform" "$root/tools" -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 cat > sources.txt
truncate -s '<900000' sources.txt
head -c 1000000 "$kova" > program.bin
seq 1 115000 > numbers.txt
mcopy -i disk.img sources.txt program.bin numbers.txt ::
"$kova" build -q --stub "$build/stub/kova-stub" -o disk.exe disk.img

offset=$("$kova" info disk.exe | sed -n 's/^Stream: *[0-9]* bytes at 0x\([0-9A-F]*\).*/\1/p')
offset=$((16#$offset))
length=$("$kova" info disk.exe | sed -n 's/^Stream: *\([0-9]*\) bytes.*/\1/p')

cat > restore.sh <<'SH'
#!/bin/sh
KOVA_SYSTEM=dos KOVA_TONES=/dev/null exec ./disk.exe /D=out.img </dev/null 2>/dev/null
SH
chmod +x restore.sh

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > restore.times
: > inflate.times
for _ in $(seq "$runs"); do
  "$zlib" time 1 out.img env KOVA_SYSTEM=dos KOVA_TONES=/dev/null ./disk.exe /D=out.img \
    </dev/null >> restore.times
  "$zlib" time 1 raw.out "$zlib" inflate disk.exe "$offset" "$length" raw.out >> inflate.times
done
restore_us=$(median < restore.times)
inflate_us=$(median < inflate.times)
cmp disk.img out.img

/usr/bin/time -v ./restore.sh 2> restore.mem >/dev/null || true
/usr/bin/time -v "$zlib" inflate disk.exe "$offset" "$length" raw.out 2> inflate.mem
restore_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' restore.mem)
inflate_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' inflate.mem)
cmp disk.img out.img

echo "diskette:                 $(stat -c %s disk.img) bytes (2.88M), stream $length bytes"
echo "restore /D:               ${restore_us} us (median of $runs)"
echo "bare zlib raw inflate:    ${inflate_us} us (median of $runs)"
awk -v e="$restore_us" -v i="$inflate_us" \
  'BEGIN { r = e / i; printf "ratio restore / inflate:  %.3f (target <= 1.3: %s)\n", r, r <= 1.3 ? "met" : "NOT met" }'
echo "peak memory, restore:     ${restore_kb} kB (maximum resident set)"
echo "peak memory, bare inflate: ${inflate_kb} kB (holds the whole stream and output file writes)"
echo "restore buffers:          track 18,432 + window 32,772 + input 8,192 bytes"

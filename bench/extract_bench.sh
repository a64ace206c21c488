#!/usr/bin/env bash
# Times kova extract of a full 2.88 MB diskette against a bare zlib raw
# inflate of the same stream (both run as programs that write the restored
# bytes to a new file, median of RUNS runs), and
# compares the stream's size with zlib level 9 over the same record stream.
# Targets: extract at most 1.25 times the bare inflate; a smaller stream.
#   bench/extract_bench.sh [RUNS]      (KOVA_BUILD selects the build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
runs=${1:-31}

if [ ! -x "$build/tools/kova" ] || [ ! -x "$build/bench/kova-bench-zlib" ]; then
  "$root/scripts/build.sh"
fi
kova=$build/tools/kova
zlib=$build/bench/kova-bench-zlib

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A full 2.88 MB diskette of mixed content: source text, program code and
# numbers, as a real diskette of files would hold.
mformat -C -f 2880 -v KOVABENCH -i disk.img ::
find "$root/image" "$root/stub" "$root/tools" "$root/tests" "$root/docs" -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.txt' -o -name '*.1' \) -print0 |
  sort -z | xargs -0 cat > sources.txt
truncate -s '<900000' sources.txt
head -c 1000000 "$kova" > program.bin
seq 1 115000 > numbers.txt
mcopy -i disk.img sources.txt program.bin numbers.txt ::
"$kova" build -q -o disk.exe disk.img

offset=$("$kova" info disk.exe | sed -n 's/^Stream: *[0-9]* bytes at 0x\([0-9A-F]*\).*/\1/p')
offset=$((16#$offset))
length=$("$kova" info disk.exe | sed -n 's/^Stream: *\([0-9]*\) bytes.*/\1/p')

# Both programs write the restored bytes to a new file. The runs alternate,
# so that a change in the machine's load touches both alike.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > extract.times
: > inflate.times
for _ in $(seq "$runs"); do
  "$zlib" time 1 out.img "$kova" extract -q disk.exe out.img >> extract.times
  "$zlib" time 1 raw.out "$zlib" inflate disk.exe "$offset" "$length" raw.out >> inflate.times
done
extract_us=$(median < extract.times)
inflate_us=$(median < inflate.times)
cmp -n "$(stat -c %s disk.img)" disk.img out.img
read -r zlib9 records < <("$zlib" deflate9 disk.exe "$offset" "$length")

echo "diskette:                 $(stat -c %s disk.img) bytes (2.88M, $(mdir -b -i disk.img :: | wc -l) files)"
echo "kova extract:             ${extract_us} us (median of $runs)"
echo "bare zlib raw inflate:    ${inflate_us} us (median of $runs)"
awk -v e="$extract_us" -v i="$inflate_us" \
  'BEGIN { r = e / i; printf "ratio extract / inflate:  %.3f (target <= 1.25: %s)\n", r, r <= 1.25 ? "met" : "NOT met" }'
echo "record stream:            $records bytes"
echo "stream, libdeflate 12:    $length bytes"
echo "stream, zlib 9:           $zlib9 bytes"
awk -v l="$length" -v z="$zlib9" \
  'BEGIN { printf "size libdeflate / zlib:   %.4f (target < 1: %s)\n", l / z, l < z ? "met" : "NOT met" }'

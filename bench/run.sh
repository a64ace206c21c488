#!/usr/bin/env bash
# The benchmark: kova extract, the text restorer's /D restore and a bare
# libdeflate decompress, each against a bare zlib raw inflate of the same
# stream (bench/zlib_inflate.c, 2 KB reads and 32 KB writes) in the same run,
# on diskettes of mixed content (40 % text, 45 % programs, 9 % numbers, the
# rest free), of random content and nearly empty, at 1.44 and 2.88 MB. Every
# program runs as a whole process, pinned to one processor, the programs in
# turn; a figure is the median of the per-round ratios with the quartiles
# [q1-q3] beside it, for CPU time (user + system) and wall time. Then the
# peak heap and the heap blocks allocated per track (valgrind's DHAT; the
# per-track figure is the difference between a full diskette and the same
# geometry with half its cylinders), the stream's size against zlib -9, and
# the builder's time against gzip -9, and the CPU time a restorer spends
# checking a 2.88 MB image before its first track (bench/check_time.cpp).
#   bench/run.sh [ROUNDS]    (default 21; KOVA_BUILD: build folder,
#                             KOVA_BENCH_CPU: processor to pin to, -1 none)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
rounds=${1:-21}
cpu=${KOVA_BENCH_CPU:-$(($(nproc) - 1))}

for program in tools/kova stub/kova-stub bench/kova-bench-zlib bench/kova-bench-libdeflate \
               bench/kova-bench-time bench/kova-bench-deflate9 bench/kova-bench-empty \
               bench/kova-bench-stub-text bench/kova-bench-check; do
  [ -x "$build/$program" ] || { "$root/scripts/build.sh"; break; }
done
[ -x "$build/bench/kova-bench-hello" ] && [ -x "$build/bench/kova-bench-tool" ] || "$root/scripts/build.sh"
kova=$build/tools/kova
stub=$build/stub/kova-stub
heap_stub=$build/bench/kova-bench-stub-text
heap_kova=$build/bench/kova-bench-tool
window_program=$build/bench/kova-bench-window
bench=$build/bench
command -v valgrind >/dev/null || { echo "bench/run.sh: valgrind is needed (scripts/setup.sh --tests)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/dev/shm}/kova-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export KOVA_SYSTEM=dos KOVA_TONES=/dev/null
# kova as the package installs it, stripped: the build's copy carries its
# debug sections, which cost about 0.3 ms of every start. The copy is kept in
# the build folder: started from a memory file system (the work folder) a
# program's pages cost more to map than from a disk's page cache.
strip -o "$build/bench/kova-stripped" "$kova"
kova=$build/bench/kova-stripped

# Text: the project's sources, then the system's C headers; programs: the
# project's own binaries.
find "$root" -path "$build" -prune -o -path "$root/.git" -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.md' -o -name '*.1' -o -name '*.txt' \) -print0 |
  sort -z | xargs -0 cat > text.pool
find /usr/include -name '*.h' -print0 | sort -z | xargs -0 cat >> text.pool
cat "$kova" "$stub" "$build"/stub/*.so "$build"/tests/*/*_tests > program.pool 2>/dev/null || true

# make_diskette CONTENT KB IMAGE
make_diskette() {
  local content=$1 kb=$2 image=$3 bytes=$(($2 * 1024))
  mformat -C -f "$kb" -v KOVABENCH -i "$image" ::
  case $content in
    mixed)
      head -c $((bytes * 40 / 100)) text.pool > text.txt
      head -c $((bytes * 45 / 100)) program.pool > program.bin
      seq 1 $((bytes * 9 / 100 / 7)) > numbers.txt
      mcopy -i "$image" text.txt program.bin numbers.txt :: ;;
    random)
      local free
      free=$(mdir -i "$image" :: | sed -n 's/ *\([0-9 ]*\) bytes free/\1/p' | tr -d ' ')
      head -c "$free" /dev/urandom > random.bin
      mcopy -i "$image" random.bin :: ;;
    empty)
      echo "A nearly empty diskette." > readme.txt
      mcopy -i "$image" readme.txt :: ;;
  esac
}

field() { "$kova" info "$1" | sed -n "s/^Stream: *\([0-9]*\) bytes at 0x\([0-9A-F]*\).*/$2/p"; }

# stats: reads one ratio a line, prints "median [q1-q3]".
stats() {
  sort -g | awk '{ v[NR] = $1 }
    function q(p,  i) { i = 1 + (NR - 1) * p; return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    END { printf "%.2f [%.2f-%.2f]", q(0.5), q(0.25), q(0.75) }'
}

# dhat PROGRAM ARG...: prints "PEAK_BYTES TOTAL_BLOCKS" of the heap.
dhat() {
  local synonyms=()
  readelf -d "$1" 2>/dev/null | grep -q NEEDED || synonyms=(--soname-synonyms=somalloc=NONE)
  valgrind --tool=dhat "${synonyms[@]}" --dhat-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
    tr -d ',' | awk '/ Total: / { blocks = $(NF - 1) } / At t-gmax: / { peak = $(NF - 4) }
                     END { print peak, blocks }'
}

pool=$(dhat "$bench/kova-bench-empty" | cut -d' ' -f1)
table=$work/table
: > "$table"
checks=
for kb in 1440 2880; do
  for content in mixed random empty; do
    make_diskette "$content" "$kb" disk.img
    "$kova" build -q --stub "$stub" -o disk.exe disk.img
    cp disk.exe restore.exe
    offset=$((16#$(field disk.exe '\2'))); length=$(field disk.exe '\1')
    track=$(( kb == 1440 ? 9216 : 18432 )); sectors=$(( kb == 1440 ? 18 : 36 ))
    bound=$(( $(stat -c %s disk.img) + 2 * 65544 + 32768 ))

    "$bench/kova-bench-time" "$rounds" "$cpu" \
      -- zlib.out "$bench/kova-bench-zlib" disk.exe "$offset" "$length" zlib.out \
      -- extract.img "$kova" extract -q disk.exe extract.img \
      -- restore.img ./restore.exe /D=restore.img \
      -- libdeflate.out "$bench/kova-bench-libdeflate" disk.exe "$offset" "$length" "$bound" \
         libdeflate.out > times
    cmp extract.img disk.img
    cmp restore.img disk.img

    # Heap: the full diskette, and its first half under the same track size.
    # The restorer's heap is measured on the text stub linked dynamically, and
    # kova's on kova linked dynamically (bench/CMakeLists.txt, the same
    # programs): valgrind cannot follow malloc inside a static program.
    head -c $(( $(stat -c %s disk.img) / 2 )) disk.img > half.img
    "$kova" build -q --stub "$heap_stub" -o heap.exe disk.img
    "$kova" build -q --stub "$heap_stub" --geometry "40x2x$sectors" -o half.exe half.img
    read -r extract_peak extract_full < <(dhat "$heap_kova" extract -q disk.exe e.img)
    read -r _ extract_half < <(dhat "$heap_kova" extract -q half.exe e.img)
    read -r restore_peak restore_full < <(dhat ./heap.exe /D=r.img)
    read -r _ restore_half < <(dhat ./half.exe /D=r.img)

    name="$content $(( kb == 1440 ? 144 : 288 ))"
    name="${name%??}.${name: -2} MB"
    {
      printf '| %s | extract | %s | %s | %s | %s |\n' "$name" \
        "$(awk '{ print $4 / $2 }' times | stats)" "$(awk '{ print $3 / $1 }' times | stats)" \
        "$extract_peak" "$(( (extract_full - extract_half) / 80 ))"
      printf '| | /D | %s | %s | %s | %s |\n' \
        "$(awk '{ print $6 / $2 }' times | stats)" "$(awk '{ print $5 / $1 }' times | stats)" \
        "$restore_peak" "$(( (restore_full - restore_half) / 80 ))"
      printf '| | libdeflate | %s | %s | | |\n' \
        "$(awk '{ print $8 / $2 }' times | stats)" "$(awk '{ print $7 / $1 }' times | stats)"
      printf '| | zlib (us) | %s | %s | | |\n' \
        "$(awk '{ print $2 }' times | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
        "$(awk '{ print $1 }' times | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    } >> "$table"

    if [ "$kb" = 2880 ]; then
      # The stream follows the 42-byte header at the image offset.
      read -r stored translated < <("$bench/kova-bench-check" disk.exe "$((offset - 42))" "$rounds")
      checks="${checks:+$checks, }$content $stored / $translated"
    fi

    if [ "$content" = mixed ] && [ "$kb" = 2880 ]; then
      read -r zlib9 records < <("$bench/kova-bench-deflate9" disk.exe "$offset" "$length")
      "$bench/kova-bench-time" "$rounds" "$cpu" \
        -- build.exe "$kova" build -q --stub "$stub" -o build.exe disk.img \
        -- gzip.out /bin/sh -c "exec gzip -9 -c disk.img > gzip.out" > build.times
      sizes="stream $length bytes, zlib -9 $zlib9 bytes ($(awk -v l="$length" -v z="$zlib9" \
        'BEGIN { printf "%.4f", l / z }')x) of $records record bytes"
      build_ratio=$(awk '{ print $2 / $4 }' build.times | stats)
    fi
  done
done

# Heap blocks per track on the drive paths (the same for any content): the
# text restorer onto a virtual diskette that is already formatted and onto a
# blank one (every track formatted), and the window restorer (Qt's offscreen
# platform) onto both. The stub runs the window program from a memory file,
# where valgrind cannot follow it: the window program with its symbols
# (bench/CMakeLists.txt) is run from its file with what the stub hands it
# (KOVA_WINDOW_START: the report and standard error descriptors, the image
# offset, the password base and the self-restoring file). Its blocks are
# counted twice: all of them, and those of its restore thread alone; the rest
# is Qt repainting the progress bar on the window thread, as often as that
# thread gets to it, which varies from run to run.
make_diskette mixed 1440 disk.img
"$kova" build -q --stub "$heap_stub" -o disk.exe disk.img
"$kova" build -q --stub "$stub" -o window.exe disk.img
head -c 737280 disk.img > half.img
"$kova" build -q --stub "$heap_stub" --geometry 40x2x18 -o half.exe half.img
"$kova" build -q --stub "$stub" --geometry 40x2x18 -o window-half.exe half.img
# drive_blocks SYSTEM BLANK EXE: "ALL THREAD", the heap blocks of a restore
# onto drive A:, all and those allocated on the window restorer's restore thread.
drive_blocks() {
  local program=("./$3") start=
  rm -f target.img
  [ "$2" = blank ] || cp disk.img target.img
  printf '\r' > enter
  if [ "$1" = os2 ]; then
    program=("$window_program")
    start="3,4,$("$kova" info "$3" | sed -n 's/^Image offset: *0x[0-9A-F]* (\([0-9]*\)).*/\1/p'),1024,$work/$3"
  fi
  KOVA_SYSTEM=$1 KOVA_DRIVE_A=file:$work/target.img QT_QPA_PLATFORM=offscreen \
    KOVA_WINDOW_START=$start valgrind --tool=dhat --num-callers=64 --dhat-out-file=dhat.json \
    "${program[@]}" a: /Q /T1 <enter 3>/dev/null 4>/dev/null 2>dhat.txt >/dev/null ||
    { echo "bench/run.sh: the restore of $3 onto drive A: failed" >&2; exit 1; }
  # dhat.json: the frame table ("ftbl") after the program points, one frame a
  # line; a point's block count ("tbk") comes before its frames ("fs").
  echo "$(tr -d ',' < dhat.txt | awk '/ Total: / { print $(NF - 1) }')" \
    "$(awk 'FNR == NR { if (/"ftbl":/) table = 1; else if (table) { if (/RestoreWorker/) worker[n] = 1; n++ }
                        next }
            /"tbk":/ { match($0, /"tbk":[0-9]+/); blocks = substr($0, RSTART + 6, RLENGTH - 6) }
            /"fs":\[/ { s = $0; gsub(/[^0-9,]/, "", s); k = split(s, f, ",")
                        for (i = 1; i <= k; i++) if (f[i] in worker) { sum += blocks; break } }
            END { print sum + 0 }' dhat.json dhat.json)"
}
# per_track SYSTEM BLANK FULL HALF: "ALL THREAD" per track.
per_track() {
  local full half
  full=($(drive_blocks "$1" "$2" "$3"))
  half=($(drive_blocks "$1" "$2" "$4"))
  echo "$(( (full[0] - half[0]) / 80 )) $(( (full[1] - half[1]) / 80 ))"
}
text_formatted=$(per_track dos formatted disk.exe half.exe)
text_blank=$(per_track dos blank disk.exe half.exe)
drives="text restorer ${text_formatted% *} (formatted diskette), ${text_blank% *} (blank diskette)"
if [ -x "$window_program" ]; then
  window_formatted=$(per_track os2 formatted window.exe window-half.exe)
  window_blank=$(per_track os2 blank window.exe window-half.exe)
  drives="$drives; window restorer ${window_formatted% *} (formatted), ${window_blank% *} (blank),"
  drives="$drives of them on its restore thread ${window_formatted#* } and ${window_blank#* }"
else
  drives="$drives; window restorer not measured (this build has no window program)"
fi

# This round's goals, each a line with its goal: the tool's start against a
# static C program; at every size, kova extract against the zlib floor and a
# restore onto a virtual diskette (drive A: as an image file, already
# formatted or missing) against /D of the same file; the window restorer
# against a bare Qt dialog plus the text restorer's own restore; the builder
# against gzip -9, and its stream against zlib -9 and against the whole
# record stream deflated at once at level 12.
goals=$work/goals
: > "$goals"
# goal WHAT STATS GOAL: a row, met when the median is within the goal.
goal() {
  printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" \
    "$(awk -v m="${2%% *}" -v g="$3" 'BEGIN { if (sub(/^≤ /, "", g)) print (m + 0 <= g + 0) ? "met" : "not met" }')" >> "$goals"
}
# ratio FILE A B...: the stats of CPU column A over the sum of columns B.
ratio() {
  local file=$1 a=$2
  shift 2
  awk -v a="$a" -v b="$*" '{ n = split(b, c, " "); s = 0; for (i = 1; i <= n; i++) s += $c[i]; print $a / s }' "$file" | stats
}
size_name() { case $1 in 360 | 720) echo "$1 KB" ;; 1200) echo "1.2 MB" ;; *) echo "${1:0:1}.${1:1:2} MB" ;; esac; }
median_ms() { awk -v c="$2" '{ print $c / 1000 }' "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }'; }

"$bench/kova-bench-time" "$rounds" "$cpu" -- - "$bench/kova-bench-hello" -- - "$kova" --version > start.times
goal "\`kova --version\` / static C hello ($(median_ms start.times 2) ms)" "$(ratio start.times 4 2)" "≤ 1.15"

printf '\r' > enter
for kb in 360 720 1200 1440 2880; do
  for content in mixed empty; do
    make_diskette "$content" "$kb" disk.img
    "$kova" build -q --stub "$stub" -o disk.exe disk.img
    offset=$((16#$(field disk.exe '\2'))); length=$(field disk.exe '\1')
    cp disk.img formatted.img
    "$bench/kova-bench-time" "$rounds" "$cpu" \
      -- zlib.out "$bench/kova-bench-zlib" disk.exe "$offset" "$length" zlib.out \
      -- extract.img "$kova" extract -q disk.exe extract.img \
      -- restore.img ./disk.exe /D=restore.img \
      -- - '<enter' "KOVA_DRIVE_A=file:$work/formatted.img" ./disk.exe a: /Q \
      -- blank.img '<enter' "KOVA_DRIVE_A=file:$work/blank.img" ./disk.exe a: /Q > sizes.times
    for out in extract.img restore.img formatted.img blank.img; do cmp "$out" disk.img; done
    name="$content $(size_name "$kb")"
    if [ "$content" = mixed ]; then extract_goal="≤ 0.6"; elif [ "$kb" -ge 720 ]; then extract_goal="≤ 0.35"; else extract_goal=""; fi
    goal "$name: \`kova extract\` / zlib ($(median_ms sizes.times 2) ms)" "$(ratio sizes.times 4 2)" "${extract_goal:-(none)}"
    goal "$name: virtual diskette, formatted / \`/D\`" "$(ratio sizes.times 8 6)" "≤ 1.1"
    goal "$name: virtual diskette, blank / \`/D\`" "$(ratio sizes.times 10 6)" "≤ 1.25"
  done
done

# The window restorer (Qt's offscreen platform) onto a blank virtual
# diskette, quitting 1 s after success (/Q /T1, waiting takes no CPU time),
# against a bare Qt dialog plus the text restorer's restore of the same file.
if [ -x "$bench/kova-bench-dialog" ] && [ -x "$window_program" ]; then
  for kb in 360 2880; do
    make_diskette mixed "$kb" disk.img
    "$kova" build -q --stub "$stub" -o disk.exe disk.img
    "$bench/kova-bench-time" "$rounds" "$cpu" \
      -- - QT_QPA_PLATFORM=offscreen "$bench/kova-bench-dialog" \
      -- text.img '<enter' "KOVA_DRIVE_A=file:$work/text.img" ./disk.exe a: /Q \
      -- window.img QT_QPA_PLATFORM=offscreen KOVA_SYSTEM=os2 "KOVA_DRIVE_A=file:$work/window.img" \
         ./disk.exe a: /Q /T1 > window.times
    cmp window.img disk.img
    goal "mixed $(size_name "$kb"): window restorer / (Qt dialog $(median_ms window.times 2) ms + text restorer $(median_ms window.times 4) ms)" \
      "$(ratio window.times 6 2 4)" "≤ 1.15"
  done
else
  echo "| window restorer / (Qt dialog + text restorer) | not measured: no window program in this build | ≤ 1.15 | |" >> "$goals"
fi

# The builder: CPU time against gzip -9 at 2.88 MB; its stream against zlib
# -9's and against the record stream deflated at once at level 12, on every
# diskette above.
largest_zlib=0 largest_whole=0
for kb in 360 720 1200 1440 2880; do
  for content in mixed random empty; do
    make_diskette "$content" "$kb" disk.img
    if [ "$kb" = 2880 ]; then
      "$bench/kova-bench-time" "$rounds" "$cpu" \
        -- build.exe "$kova" build -q --stub "$stub" -o build.exe disk.img \
        -- gzip.out /bin/sh -c "exec gzip -9 -c disk.img > gzip.out" > build.times
      goal "$content 2.88 MB: \`kova build\` / \`gzip -9\` ($(median_ms build.times 4) ms)" "$(ratio build.times 2 4)" "≤ 2"
    else
      "$kova" build -q --stub "$stub" -o build.exe disk.img
    fi
    offset=$((16#$(field build.exe '\2'))); length=$(field build.exe '\1')
    read -r zlib9 _ whole < <("$bench/kova-bench-deflate9" build.exe "$offset" "$length" 12)
    read -r largest_zlib largest_zlib_at < <(awk -v l="$length" -v z="$zlib9" -v m="$largest_zlib" -v at="${largest_zlib_at:-}" \
      -v here="$content $(size_name "$kb")" 'BEGIN { r = l / z; if (r > m) print r, here; else print m, at }')
    read -r largest_whole largest_whole_at < <(awk -v l="$length" -v w="$whole" -v m="$largest_whole" -v at="${largest_whole_at:-}" \
      -v here="$content $(size_name "$kb")" 'BEGIN { r = l / w; if (r > m) print r, here; else print m, at }')
  done
done
goal "largest stream / zlib -9's, 15 diskettes ($largest_zlib_at)" "$(printf '%.4f' "$largest_zlib")" "≤ 1"
goal "largest stream / one level-12 stream, 15 diskettes ($largest_whole_at)" "$(printf '%.4f' "$largest_whole")" "≤ 1.005"

# The README's performance tables, as this run measured them.
echo "Measured on $(date -u +%Y-%m-%d), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds, pinned to processor $cpu; CPU time, median [quartiles]:"
echo
echo "| diskette | \`kova extract\` | \`/D\` | bare libdeflate | zlib floor |"
echo "|---|---|---|---|---|"
awk -F' [|] ' '/^[|] [a-z]/ { name = substr($1, 3); extract = $3 }
               /^[|] [|] \/D / { restore = $3 } /^[|] [|] libdeflate / { libdeflate = $3 }
               /^[|] [|] zlib / { printf "| %s | %s | %s | %s | %.1f ms |\n", name, extract, restore, libdeflate, $3 / 1000 }' "$table"
echo
echo "| goal | measured | goal | |"
echo "|---|---|---|---|"
cat "$goals"
echo

echo "kova benchmark: $rounds rounds on processor $cpu, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Ratios to the bare zlib inflate: median [quartiles]. Heap: peak bytes; blocks per track."
echo "The C++ runtime's fixed pool (an empty C++ program's peak heap): $pool bytes; the /D goal"
echo "for the peak heap, 2 x track + 48 KB + the pool: $((2 * 9216 + 49152 + pool)) bytes at 1.44 MB,"
echo "$((2 * 18432 + 49152 + pool)) at 2.88 MB. Tones go to a file (KOVA_TONES=/dev/null)."
echo "kova extract inflates into memory mapped outside the heap (the geometry's bound, in huge"
echo "pages), which its peak heap does not count."
echo
echo "| diskette | program | CPU / zlib | wall / zlib | peak heap | allocs/track |"
echo "|---|---|---|---|---|---|"
cat "$table"
echo
echo "Heap blocks per track onto drive A: (1.44 MB): $drives"
echo "Builder, 2.88 MB mixed: $sizes; CPU time / gzip -9: $build_ratio"
echo "Check before the first track, 2.88 MB (CPU ms, median; as stored / through a password's"
echo "table; the goal is under 50): $checks"

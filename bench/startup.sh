#!/usr/bin/env bash
# Start-up of a self-restoring file, with hyperfine (apt-get install hyperfine):
# the text restorer's /H (start, usage text, exit), a /D restore, the
# fallback from a display that does not answer (the window program is
# unpacked and run, reports, and the text restorer takes over), and a whole
# window restore with /Q /T1 (offscreen; 1 s of it is the /T1 wait).
#
#   bench/startup.sh [STUB]   (default: build/stub/kova-stub)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
stub=$(realpath "${1:-$build/stub/kova-stub}")
command -v hyperfine >/dev/null || { echo "bench/startup.sh needs hyperfine" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 1474560 /dev/urandom >disk.img
"$build/tools/kova" build -q -o disk.exe disk.img --stub "$stub"
base="env -i KOVA_TONES=$work/tones XDG_RUNTIME_DIR=$work"
hyperfine -N -i -w 5 -r 50 \
  -n "text /H" "$base KOVA_SYSTEM=dos ./disk.exe /H" \
  -n "text /D" "$base KOVA_SYSTEM=dos ./disk.exe /D=$work/out.img" \
  -n "fallback /H (DISPLAY=:93)" "$base DISPLAY=:93 ./disk.exe /H"
hyperfine -N -w 2 -r 10 --prepare "rm -f $work/w.img" \
  -n "window restore /Q /T1" \
  "$base QT_QPA_PLATFORM=offscreen KOVA_SYSTEM=os2 KOVA_DRIVE_A=file:$work/w.img ./disk.exe a: /Q /T1"

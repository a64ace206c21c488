#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into build-fuzz/ and runs
# them one after another, each for the same time in libFuzzer's fork mode with
# the same number of processes, so that every harness gets the same share of
# the machine whatever its speed.
#   scripts/fuzz.sh                 each harness for 30 s (KOVA_FUZZ_SECONDS), as CI does
#   scripts/fuzz.sh --campaign SEC  each harness for SEC seconds: the long campaign
#   scripts/fuzz.sh --libdsk SEC    libdsk's archive readers without the jail
#                                   (archive_parse) for SEC seconds on 4 cores,
#                                   going on past libdsk's crashes; each crash
#                                   is then run through the jail (archive),
#                                   which must turn it into a damaged archive
# KOVA_FUZZ_JOBS (default 2) sets the processes per harness.
# New inputs stay in build-fuzz/fuzz/corpus/; a crash, a hang, a leak or a
# failed oracle leaves its input in build-fuzz/fuzz/artifacts/ (keep it in
# fuzz/regressions/HARNESS/ once fixed: the normal suite replays that folder)
# and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KOVA_FUZZ_SECONDS:-30}
jobs=${KOVA_FUZZ_JOBS:-2}
libdsk=no
if [ "${1:-}" = "--campaign" ]; then
  seconds=${2:?give the seconds each harness runs}
elif [ "${1:-}" = "--libdsk" ]; then
  seconds=${2:?give the seconds libdsk is fuzzed}
  libdsk=yes
fi
"$root/scripts/setup.sh" --tests
build=${KOVA_FUZZ_BUILD:-$root/build-fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOVA_FUZZ=ON -DKOVA_WITH_QT=OFF -DKOVA_TESTS=OFF -DKOVA_FUZZ_SECONDS="$seconds" \
  -DKOVA_FUZZ_JOBS="$jobs" >/dev/null
cmake --build "$build"

if [ "$libdsk" = yes ]; then
  fuzz=$build/fuzz
  finds=$fuzz/libdsk-finds
  mkdir -p "$fuzz/corpus/archive_parse" "$finds"
  "$fuzz/archive_parse_fuzz" -fork=4 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=20000 \
    -artifact_prefix="$finds/" "$fuzz/corpus/archive_parse" "$fuzz/seeds/archive" \
    "$root/fuzz/regressions/archive" 2>"$fuzz/libdsk.log" || true
  grep -E '^#[0-9]+:' "$fuzz/libdsk.log" | tail -1
  echo "libdsk failed on $(find "$finds" -type f | wc -l) inputs (in $finds)"
  # Through the jail, every one must end as a damaged archive, kova unharmed.
  if compgen -G "$finds/*" >/dev/null; then
    "$fuzz/archive_fuzz" "$finds"/* 2>&1 | tail -1
  fi
  echo "keep new ones in fuzz/regressions/archive/"
  exit 0
fi
rm -f "$build"/fuzz/artifacts/*
# The harnesses' scratch files, in memory where the system allows.
scratch=$(mktemp -d /dev/shm/kova-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export KOVA_FUZZ_SCRATCH=$scratch
status=0
ctest --test-dir "$build" -L fuzz --output-on-failure -j 1 || status=$?

# What each harness did: the executions of the last progress line that
# libFuzzer's fork mode prints ("#N: cov: ...").
log=$build/Testing/Temporary/LastTest.log
total=0
for test in $(awk '/^[0-9]+\/[0-9]+ Testing: fuzz_/ {print $3}' "$log"); do
  runs=$(awk -v t="$test" '/^[0-9]+\/[0-9]+ Testing: / {on = $3 == t}
    on && /^#[0-9]+: cov:/ {n = substr($1, 2); sub(":", "", n)} END {print n}' "$log")
  echo "$test: ${runs:-?} executions in ${seconds} s on $jobs processes"
  total=$((total + ${runs:-0}))
done
echo "all harnesses: $total executions"
if compgen -G "$build/fuzz/artifacts/*" >/dev/null; then
  echo "found:"; ls -l "$build"/fuzz/artifacts/
  status=1
fi
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into build-fuzz/ and runs
# them one after another, each for the same time in libFuzzer's fork mode with
# the same number of processes, so that every harness gets the same share of
# the machine whatever its speed.
#   scripts/fuzz.sh                 each harness for 30 s (KOVA_FUZZ_SECONDS), as CI does
#   scripts/fuzz.sh --campaign SEC  each harness for SEC seconds: the long campaign
# KOVA_FUZZ_JOBS (default 2) sets the processes per harness.
# New inputs stay in build-fuzz/fuzz/corpus/; a crash, a hang, a leak or a
# failed oracle leaves its input in build-fuzz/fuzz/artifacts/ (keep it in
# fuzz/regressions/HARNESS/ once fixed: the normal suite replays that folder)
# and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KOVA_FUZZ_SECONDS:-30}
jobs=${KOVA_FUZZ_JOBS:-2}
if [ "${1:-}" = "--campaign" ]; then
  seconds=${2:?give the seconds each harness runs}
fi
"$root/scripts/setup.sh"
build=${KOVA_FUZZ_BUILD:-$root/build-fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOVA_FUZZ=ON -DKOVA_WITH_QT=OFF -DKOVA_TESTS=OFF -DKOVA_FUZZ_SECONDS="$seconds" \
  -DKOVA_FUZZ_JOBS="$jobs" >/dev/null
cmake --build "$build"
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

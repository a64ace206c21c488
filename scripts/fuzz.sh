#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into build-fuzz/ and runs
# every one at once, one core each.
#   scripts/fuzz.sh                 each harness for 30 s (KOVA_FUZZ_SECONDS), as CI does
#   scripts/fuzz.sh --campaign SEC  each harness for SEC seconds: the long campaign
# New inputs stay in build-fuzz/fuzz/corpus/; a crash, a leak or a failed
# oracle leaves its input in build-fuzz/fuzz/artifacts/ (keep it in
# fuzz/regressions/HARNESS/ once fixed) and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KOVA_FUZZ_SECONDS:-30}
if [ "${1:-}" = "--campaign" ]; then
  seconds=${2:?give the seconds each harness runs}
fi
"$root/scripts/setup.sh"
build=${KOVA_FUZZ_BUILD:-$root/build-fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOVA_FUZZ=ON -DKOVA_WITH_QT=OFF -DKOVA_TESTS=OFF -DKOVA_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build"
rm -f "$build"/fuzz/artifacts/*
status=0
ctest --test-dir "$build" -L fuzz --output-on-failure -j 4 || status=$?

# What each harness did, from libFuzzer's final statistics.
log=$build/Testing/Temporary/LastTest.log
total=0
for harness in file records password format archive archive_answer; do
  runs=$(awk -v t="fuzz_$harness" '$0 ~ "Test: " t "$" {on=1} on && /stat::number_of_executed_units/ {print $2; exit}' "$log")
  echo "fuzz_$harness: ${runs:-?} executions"
  total=$((total + ${runs:-0}))
done
echo "all harnesses: $total executions in ${seconds} s each"
if compgen -G "$build/fuzz/artifacts/*" >/dev/null; then
  echo "found:"; ls -l "$build"/fuzz/artifacts/
  status=1
fi
exit $status

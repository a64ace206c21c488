#!/usr/bin/env bash
# Installs what is missing, builds kova and runs every test. With --sanitize:
# a separate build under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
if [ "${1:-}" = "--sanitize" ]; then
  export KOVA_BUILD=${KOVA_BUILD:-$root/build-asan}
  "$root/scripts/build.sh" -DKOVA_SANITIZE=ON
else
  "$root/scripts/build.sh"
fi
build=${KOVA_BUILD:-$root/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

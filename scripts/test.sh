#!/usr/bin/env bash
# Installs what is missing, builds kova and runs every test. With --sanitize:
# a separate build under AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan/. With --tsan: a separate build under ThreadSanitizer, in
# build-tsan/, of the threaded parts and their tests (label tsan): the control
# program's threads and semaphores, the OS/2 diskette writer, the host services'
# tone threads, the window system's calls between threads and the window
# restorer's dialog and worker threads.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
case "${1:-}" in
  --sanitize)
    export KOVA_BUILD=${KOVA_BUILD:-$root/build-asan}
    "$root/scripts/build.sh" -DKOVA_SANITIZE=ON
    ;;
  --tsan)
    build=${KOVA_BUILD:-$root/build-tsan}
    cmake -S "$root" -B "$build" -G Ninja -DKOVA_TSAN=ON >/dev/null
    cmake --build "$build" --target kova_os2_tests kova_disk_tests kova_host_tests \
      pmwin_tests os2restore_tests
    # Any report is a failure. Qt is not built for ThreadSanitizer: what it does
    # inside itself is left out (tests/tsan.supp says why, line by line).
    export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp ${TSAN_OPTIONS:-}"
    # Left out: the tables of outcomes and damages, which run the same threads
    # as the restores kept here with other data (seven seconds a row under
    # ThreadSanitizer), and the stop signals to a running restore, which under
    # ThreadSanitizer do not end the restorer in time (not yet understood); the
    # normal run covers them.
    skip='^(Table/(OutcomeTest|DamageTest)|Rows/(QuitTest|DriveFailureTest))\.|StopSignalDuringARestore'
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L tsan -E "$skip"
    exit
    ;;
  *)
    "$root/scripts/build.sh"
    ;;
esac
build=${KOVA_BUILD:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

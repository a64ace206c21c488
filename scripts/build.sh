#!/usr/bin/env bash
# Configures and builds kova into build/ (or the folder given as $KOVA_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"

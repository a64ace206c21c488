#!/usr/bin/env bash
# The process campaign over damaged self-restoring files at scale: builds
# kova, then runs the suite's damage campaign over N files (default 3,000)
# from seed S (default 1) through kova info, kova extract and the text
# restorer with /D. Files that made a fault are kept in build/damage-faults/.
#   scripts/damage_campaign.sh [N [S]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${KOVA_BUILD:-$root/build}
rm -rf "$build/damage-faults"
KOVA_DAMAGE_FILES=${1:-3000} KOVA_DAMAGE_SEED=${2:-1} KOVA_DAMAGE_KEEP="$build/damage-faults" \
  "$build/tests/tools/kova_damage_tests" --gtest_filter='DamageCampaign.*'

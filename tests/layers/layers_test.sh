#!/usr/bin/env bash
# scripts/layers.sh on a copy of the tree's sources: the tree as it is passes,
# and one file more with an include the layer rule does not allow, one that
# names no file, or one in a folder the rule does not know makes it fail and
# name the file.
#   layers_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source=$1 work=$2
if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $source is no git checkout"; exit 77
fi
rm -rf "$work"
mkdir -p "$work"
git -C "$source" ls-files -z -- scripts/layers.sh '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' |
  (cd "$source" && xargs -0 cp --parents -t "$work")
cd "$work"
git init -q . && git add -A

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

output=$(scripts/layers.sh --includes-only 2>&1)
[ $? -eq 0 ] || fail "the tree as it is fails:"$'\n'"$output"

# A probe file, its include, and the line the check must print.
while IFS='|' read -r probe include expected; do
  mkdir -p "$(dirname "$probe")"
  echo "#include \"$include\"" > "$probe"
  git add "$probe"
  output=$(scripts/layers.sh --includes-only 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$probe including $include: status $status, not 1"
  grep -qxF "$expected" <<< "$output" || fail "$probe including $include: no line '$expected' in"$'\n'"$output"
  git rm -q -f "$probe"
done <<'ROWS'
dos/probe.cpp|platform/os2/doscalls.h|dos/probe.cpp: dos -> platform/os2 ("platform/os2/doscalls.h")
platform/media/probe.cpp|platform/host/profile.h|platform/media/probe.cpp: platform/media -> platform/host ("platform/host/profile.h")
platform/os2/probe.cpp|pm/state/restorer_state.h|platform/os2/probe.cpp: platform/os2 -> pm/state ("pm/state/restorer_state.h")
image/probe.cpp|platform/media/drive.h|image/probe.cpp: image -> platform/media ("platform/media/drive.h")
disk/probe.cpp|probe_sibling.h|disk/probe.cpp: "probe_sibling.h"
newfolder/probe.cpp|encoding/bpb.h|newfolder
ROWS

[ $failures -eq 0 ] && echo "layers_test: all passed"
exit $(( failures > 0 ))

#!/usr/bin/env bash
# Prints the include edges between kova's folders and the CMake target graph,
# and fails when an include points upwards or the targets form a cycle.
# Usage: scripts/layers.sh [BUILD_DIR]   (default build/; it is configured again)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"

# The folder a file belongs to: platform/X and image/restore by themselves,
# and the window restorer's shared state, which lies below the rest of pm/.
folder() {
  case "$1" in
    pm/restorer_state.* | pm/start_gate.* | pm/message_log.* | pm/progress_display.*)
      echo "pm(state)" ;;
    platform/*/* | image/restore/* | tests/*/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "${1%%/*}" ;;
  esac
}

edges=$(git ls-files -- '*.cpp' '*.h' | while read -r file; do
  from=$(folder "$file")
  sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r header; do
    [ -e "$header" ] || continue
    to=$(folder "$header")
    if [ "$from" != "$to" ]; then echo "$from -> $to"; fi
  done
done | sort | uniq -c | awk '{ print $2 " -> " $4 "  (" $1 ")" }')
echo "Include edges between folders (files including):"
echo "$edges" | grep -v '^tests/' || true

upward=$(echo "$edges" | grep -E \
  '^platform/[a-z0-9]+ -> (image|image/restore|pm|pm\(state\)|disk|print|dos|stub|tools) |^pm\(state\) -> (pm|disk|print|image/restore) |^(disk|print|image/restore) -> pm |^(disk|print) -> image/restore |^image -> (platform/|posix|image/restore|pm|disk|print|dos) |^tools -> platform/(os2|dos|host) |^encoding -> |^posix -> ' \
  || true)

# A folder configured before keeps its generator; a new one gets the build's.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" --graphviz="$build/targets.dot" >/dev/null
# kova's own targets and the edges among them, self-edges left out.
names=$(sed -n 's/^ *"\(node[0-9]*\)" \[ label = "\(kova[^"]*\)".*/\1 \2/p' "$build/targets.dot")
targets=$(sed -n 's/^ *"\(node[0-9]*\)" -> "\(node[0-9]*\)".*/\1 \2/p' "$build/targets.dot" |
  while read -r a b; do
    x=$(echo "$names" | awk -v n="$a" '$1 == n { print $2 }')
    y=$(echo "$names" | awk -v n="$b" '$1 == n { print $2 }')
    if [ -n "$x" ] && [ -n "$y" ] && [ "$x" != "$y" ]; then echo "$x $y"; fi
  done | sort -u)
echo
echo "Target links (kova targets, tests left out):"
echo "$targets" | grep -v '_tests ' | awk '{ print $1 " -> " $2 }'

# Peel off targets that link nothing left; what remains lies on a cycle.
remaining=$targets
while :; do
  sinks=$(comm -23 <(echo "$remaining" | awk '{ print $2 }' | sort -u) \
                   <(echo "$remaining" | awk '{ print $1 }' | sort -u))
  [ -z "$sinks" ] && break
  remaining=$(echo "$remaining" | grep -v -w -F -f <(echo "$sinks") || true)
  [ -z "$remaining" ] && break
done

status=0
if [ -n "$upward" ]; then
  echo; echo "Upward includes:"; echo "$upward"; status=1
fi
if [ -n "$remaining" ]; then
  echo; echo "Target links on a cycle or leading into one:"; echo "$remaining" | awk '{ print $1 " -> " $2 }'; status=1
fi
if [ $status -eq 0 ]; then echo; echo "No upward include, no target cycle."; fi
exit $status

#!/usr/bin/env bash
# Prints the include edges between kova's folders and the CMake target graph,
# and fails on any include the allow-list below does not name, on a quoted
# include that names no file of the tree, on a folder the list does not know,
# and on a cycle among the targets.
# Usage: scripts/layers.sh [--includes-only] [BUILD_DIR]
#   (default build/, configured again for the target graph; --includes-only
#   checks the includes alone and configures nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
includes_only=0
if [ "${1:-}" = "--includes-only" ]; then
  includes_only=1
  shift
fi
build=${1:-$root/build}
cd "$root"

# The folders each folder's files may include besides its own: a file's folder
# is the folder it sits in, so a path tells the layer. The same picture as
# docs/layers.md; a new folder gets a line here before it builds.
allowed() {
  local base="image encoding posix platform/media"  # what every part of tools/ may use
  case "$1" in
    encoding | posix) echo "" ;;
    image) echo "encoding" ;;
    platform/media | platform/host) echo "encoding posix" ;;
    platform/host/alsa) echo "platform/host encoding posix" ;;
    platform/os2) echo "platform/media platform/host platform/host/alsa encoding posix" ;;
    platform/os2/win) echo "platform/os2 platform/host encoding posix" ;;
    platform/dos) echo "platform/media platform/host encoding posix" ;;
    pm/state) echo "platform/os2 platform/os2/win image encoding" ;;
    disk | print) echo "pm/state platform/os2 platform/os2/win image encoding" ;;
    image/restore) echo "disk print pm/state platform/os2 platform/os2/win image encoding" ;;
    pm) echo "image/restore disk print pm/state platform/os2 platform/os2/win image encoding" ;;
    dos) echo "platform/dos image encoding" ;;
    stub) echo "pm dos platform/os2/win image encoding posix" ;;
    # tools/: output < filesystem < images < selfrestoring < drives < commands,
    # each over the same base; files still at the top of tools/ may use all.
    tools/output) echo "$base" ;;
    tools/filesystem) echo "tools/output $base" ;;
    tools/images) echo "tools/output tools/filesystem $base" ;;
    tools/selfrestoring) echo "tools/output tools/filesystem tools/images $base" ;;
    tools/drives) echo "tools/output tools/filesystem tools/images tools/selfrestoring $base" ;;
    tools/commands) echo "tools/output tools/images tools/selfrestoring tools/drives tools/filesystem $base" ;;
    tools) echo "tools/output tools/images tools/selfrestoring tools/drives tools/filesystem tools/commands $base" ;;
    # Tests, harnesses and benchmarks stand outside the layers.
    tests/* | fuzz | bench) echo "*" ;;
    *) echo "?" ;;
  esac
}

# Every quoted include of a tracked source file, as "file:header".
includes=$(git ls-files -z -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' |
  xargs -0 grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  sed 's/^\([^:]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)

# Every folder that holds a source file must have a rule.
declare -A rule
unknown=""
while read -r folder; do
  rule[$folder]=$(allowed "$folder")
  [ "${rule[$folder]}" = "?" ] && unknown+="$folder"$'\n'
done < <(git ls-files -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' '*.S' | sed -n 's|/[^/]*$||p' | sort -u)

unresolved=""
forbidden=""
edges=""
while IFS=: read -r file header; do
  [ -n "$file" ] || continue
  from=${file%/*}
  if [ ! -f "$header" ]; then
    unresolved+="$file: \"$header\""$'\n'
    continue
  fi
  to=${header%/*}
  [ "$from" = "$to" ] && continue
  edges+="$from -> $to"$'\n'
  allow=${rule[$from]}
  if [ "$allow" != "*" ] && [ "$allow" != "?" ] && ! [[ " $allow " == *" $to "* ]]; then
    forbidden+="$file: $from -> $to (\"$header\")"$'\n'
  fi
done <<< "$includes"

echo "Include edges between folders (files including):"
printf '%s' "$edges" | grep -v -E '^(tests/|fuzz |bench )' | sort | uniq -c |
  awk '{ print $2 " -> " $4 "  (" $1 ")" }' || true

status=0
if [ -n "$forbidden" ]; then
  echo; echo "Includes the layer rule does not allow:"; printf '%s' "$forbidden"; status=1
fi
if [ -n "$unresolved" ]; then
  echo; echo "Quoted includes that name no file from the repository root:"; printf '%s' "$unresolved"
  status=1
fi
if [ -n "$unknown" ]; then
  echo; echo "Folders scripts/layers.sh has no rule for:"; printf '%s' "$unknown"; status=1
fi

remaining=""
if [ $includes_only -eq 0 ]; then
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
  if [ -n "$remaining" ]; then
    echo; echo "Target links on a cycle or leading into one:"
    echo "$remaining" | awk '{ print $1 " -> " $2 }'
    status=1
  fi
fi

if [ $status -eq 0 ]; then
  echo
  if [ $includes_only -eq 0 ]; then
    echo "Every include allowed, no target cycle."
  else
    echo "Every include allowed."
  fi
fi
exit $status

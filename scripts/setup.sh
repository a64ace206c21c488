#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or later) that building and running
# kova need (scripts/packages/build-and-run.txt); with --tests also those the
# tests need (scripts/packages/tests.txt). Only what is missing is installed,
# with sudo when not root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages/build-and-run.txt")
case ${1:-} in
  "") ;;
  --tests) lists+=("$here/packages/tests.txt") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac
mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${lists[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

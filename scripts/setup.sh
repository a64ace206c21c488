#!/usr/bin/env bash
# Installs what kova needs to build, run and test on Debian 12 or later.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  zlib1g-dev libdeflate-dev libasound2-dev libdsk4-dev libdsk-utils
  qt6-base-dev libxkbcommon-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  mtools dosfstools xvfb xauth valgrind
  qemu-system-x86 linux-image-amd64 busybox-static cpio
  libcups2-dev cups cups-bsd cups-client printer-driver-cups-pdf poppler-utils
  debootstrap dpkg-dev file man-db
  clang libclang-rt-14-dev libfuzzer-14-dev nlohmann-json3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

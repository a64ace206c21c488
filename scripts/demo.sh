#!/usr/bin/env bash
# The main job on an embedded default: builds kova, makes a sample FAT12
# 1.44 MB diskette image with mtools, packs it into a self-restoring file with
# the sample texts, shows what the file holds, extracts the diskette again and
# shows that the two images are identical, then lets the file restore itself
# to an image file. Everything lands in build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
samples=$root/tools/samples
demo=$build/demo

step() { printf '\n==> %s\n' "$*"; }

step "Building kova"
"$root/scripts/build.sh"
kova=$build/tools/kova

step "Making a 1.44 MB FAT12 diskette image with two files"
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
mformat -C -f 1440 -v KOVASAMPLE -i sample.img ::
mcopy -i sample.img "$samples/readme.txt" ::README.TXT
mcopy -i sample.img "$samples/notes.txt" ::NOTES.TXT
mdir -i sample.img ::

step "Packing it into the self-restoring file sample.exe"
"$kova" build -o sample.exe sample.img \
  --label "$samples/label.txt" \
  --message "$samples/message.txt" \
  --references "$samples/references.txt"

step "What sample.exe holds (kova info)"
"$kova" info sample.exe

step "Extracting the diskette again (kova extract)"
"$kova" extract sample.exe restored.img
cmp sample.img restored.img
echo "sample.img and restored.img are identical ($(stat -c %s sample.img) bytes)"

step "Restoring through sample.exe itself: its text restorer writes the image file"
KOVA_SYSTEM=dos ./sample.exe /D=selfrestored.img < /dev/null
cmp sample.img selfrestored.img
echo "sample.img and selfrestored.img are identical"

# Restoring onto a diskette comes here: run sample.exe with a virtual
# diskette (KOVA_DRIVE_A=file:...) and compare that diskette with sample.img.

step "Done: the files are in $demo"

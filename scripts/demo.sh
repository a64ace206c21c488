#!/usr/bin/env bash
# The main job on an embedded default: installs what building and running
# kova need and is missing (scripts/packages/build-and-run.txt, no package
# only the tests need), builds kova, makes a sample FAT12 1.44 MB diskette
# image with mtools, packs it into a self-restoring file with the sample
# texts, shows what the file holds, extracts the diskette again and shows
# that the two images are identical, then lets the file restore itself: to an
# image file, onto a blank virtual diskette through the text restorer, and
# onto another through the window restorer. Everything lands in build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOVA_BUILD:-$root/build}
samples=$root/tools/samples
demo=$build/demo

step() { printf '\n==> %s\n' "$*"; }

step "Installing what building and running kova need and is missing (Debian packages)"
"$root/scripts/setup.sh"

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

step "Restoring onto a blank virtual diskette with the text restorer (Enter at its prompt)"
# A missing file is a blank diskette: every track is formatted while it is
# written. The tones go to a file instead of the sound card.
printf '\r' | KOVA_SYSTEM=dos KOVA_DRIVE_A=file:diskette-a.img KOVA_TONES=tones.txt \
  ./sample.exe a:
cmp sample.img diskette-a.img
fsck.fat -n diskette-a.img >/dev/null
mdir -i diskette-a.img ::
echo "diskette-a.img is identical to sample.img; tones: $(tr '\n' ' ' < tones.txt)"

step "Restoring with the window restorer (headless: starts by itself, quits 1 s after success)"
QT_QPA_PLATFORM=offscreen KOVA_SYSTEM=os2 KOVA_DRIVE_A=file:diskette-b.img KOVA_TONES=tones.txt \
  ./sample.exe a: /Q /T1
cmp sample.img diskette-b.img
echo "diskette-b.img is identical to sample.img"
echo "On a desktop, run it yourself: KOVA_DRIVE_A=file:\$PWD/diskette-c.img $demo/sample.exe"

step "Done: the files are in $demo"

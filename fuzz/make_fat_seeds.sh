#!/usr/bin/env bash
# Writes the seeds of the fat harness: small FAT12 diskettes made by mtools,
# with long names, nested directories, a deleted file and an empty one.
#   fuzz/make_fat_seeds.sh DIR
set -euo pipefail
out=${1:?give the folder}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'some text\r\n%.0s' {1..80} >"$work/text"
: >"$work/empty"
for kilobytes in 160 360; do
  image=$out/$kilobytes.img
  rm -f "$image"
  mformat -C -f "$kilobytes" -v SEED -i "$image" ::
  mmd -i "$image" "::/A directory" "::/A directory/Inner"
  mcopy -i "$image" "$work/text" "::/A long name of a file.txt"
  mcopy -i "$image" "$work/text" "::/A directory/Inner/SHORT.TXT"
  mcopy -i "$image" "$work/empty" ::/EMPTY
  mcopy -i "$image" "$work/text" ::/GONE.TXT
  mdel -i "$image" ::/GONE.TXT
done

#!/usr/bin/env bash
# Writes the seeds of the fat harness: small FAT12 diskettes made by mtools,
# with long names, nested directories, a deleted file and an empty one.
#   fuzz/make_fat_seeds.sh DIR
set -euo pipefail
out=${1:?give the folder}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'some text\r\n%.0s' {1..60} >"$work/text"
: >"$work/empty"
# A standard 160K diskette, and an 8K one of a sector a cluster that the
# fuzzer mutates many times faster.
for kind in 160 tiny; do
  image=$out/$kind.img
  rm -f "$image"
  if [ "$kind" = tiny ]; then
    mformat -C -t 2 -h 1 -s 8 -r 1 -c 1 -v SEED -i "$image" ::
  else
    mformat -C -f 160 -v SEED -i "$image" ::
  fi
  mmd -i "$image" "::/A directory" "::/A directory/Inner"
  mcopy -i "$image" "$work/text" "::/A long name of a file.txt"
  mcopy -i "$image" "$work/text" "::/A directory/Inner/SHORT.TXT"
  mcopy -i "$image" "$work/empty" ::/EMPTY
  mcopy -i "$image" "$work/text" ::/GONE.TXT
  mdel -i "$image" ::/GONE.TXT
done

#!/usr/bin/env bash
# Writes the seeds of the archive harness: small real archives of empty FAT
# diskettes in every format libdsk's dsktrans writes.
#   fuzz/make_archive_seeds.sh DIR
set -euo pipefail
out=${1:?give the folder}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kilobytes in 160 360; do
  mkfs.fat -C "$work/$kilobytes.img" "$kilobytes" >/dev/null
  for type in imd tele copyqm ldbs cfi qrst; do
    dsktrans -itype raw -otype "$type" "$work/$kilobytes.img" "$out/$kilobytes.$type" \
      >/dev/null 2>&1 || rm -f "$out/$kilobytes.$type"
  done
done

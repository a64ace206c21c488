#!/usr/bin/env bash
# Packs the initramfs of the QEMU floppy test: busybox, the kernel's floppy
# module, the guest /init and the programs and files a scenario needs.
#
#   make_initramfs.sh --out FILE --kernel VMLINUZ [--add SRC:DEST]...
#
# SRC is copied to DEST inside the guest (DEST relative to its root, e.g.
# kova/image.exe). A dynamically linked program takes the shared libraries
# ldd names along, at the same paths, so that it runs in the library-free guest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="" kernel="" adds=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --kernel) kernel=$2; shift 2 ;;
    --add) adds+=("$2"); shift 2 ;;
    *) echo "make_initramfs: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] && [ -n "$kernel" ] || { echo "usage: $0 --out FILE --kernel VMLINUZ [--add SRC:DEST]..." >&2; exit 2; }

release=${kernel##*/vmlinuz-}
module=$(ls /lib/modules/"$release"/kernel/drivers/block/floppy.ko* 2>/dev/null | head -n1 || true)
[ -n "$module" ] || { echo "make_initramfs: no floppy.ko for kernel $release" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib,kova}
cp /bin/busybox "$root/bin/busybox"
# busybox insmod takes the module as it is; decompress the packed forms.
case $module in
  *.ko) cp "$module" "$root/lib/floppy.ko" ;;
  *.ko.xz) xz -dc "$module" >"$root/lib/floppy.ko" ;;
  *.ko.zst) zstd -qdc "$module" >"$root/lib/floppy.ko" ;;
  *.ko.gz) gzip -dc "$module" >"$root/lib/floppy.ko" ;;
  *) echo "make_initramfs: unknown module form $module" >&2; exit 1 ;;
esac
cp "$here/init.sh" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
for add in "${adds[@]}"; do
  src=${add%%:*} dest=${add#*:}
  mkdir -p "$root/$(dirname "$dest")"
  cp "$src" "$root/$dest"
  if libraries=$(ldd "$src" 2>/dev/null); then
    for library in $(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }' <<<"$libraries"); do
      [ -e "$root$library" ] && continue
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    done
  fi
done
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -1 >"$out"

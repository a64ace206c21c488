#!/usr/bin/env bash
# Packs the initramfs of the QEMU floppy test: busybox, the kernel's floppy
# module, the guest /init and the programs and files a scenario needs.
#
#   make_initramfs.sh --out FILE --kernel VMLINUZ [--module NAME]... [--add SRC:DEST]...
#                     [--add-dynamic SRC:DEST]...
#
# Each --module (a name as in modules.dep, e.g. usb-storage) comes along with
# the modules it depends on, in /lib/modules/ with the order to load them in
# /lib/modules/load-order (dependencies first); the guest loads them when asked.
# SRC is copied to DEST inside the guest (DEST relative to its root, e.g.
# kova/image.exe). No library comes along: the guest has none, and the programs
# it runs are linked statically, except those given with --add-dynamic (the kova
# tool, which links libdsk and libdeflate): they take the shared libraries ldd
# names along, at the same paths.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="" kernel="" adds=() dynamic=() modules=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --kernel) kernel=$2; shift 2 ;;
    --add) adds+=("$2"); shift 2 ;;
    --add-dynamic) adds+=("$2"); dynamic+=("$2"); shift 2 ;;
    --module) modules+=("$2"); shift 2 ;;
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
unpack_module() {  # module file, destination
  case $1 in
    *.ko) cp "$1" "$2" ;;
    *.ko.xz) xz -dc "$1" >"$2" ;;
    *.ko.zst) zstd -qdc "$1" >"$2" ;;
    *.ko.gz) gzip -dc "$1" >"$2" ;;
    *) echo "make_initramfs: unknown module form $1" >&2; exit 1 ;;
  esac
}
unpack_module "$module" "$root/lib/floppy.ko"

# modules.dep names a module's dependencies, each with its own further on, the
# deepest last: loading the list backwards and the module last satisfies them all.
if [ ${#modules[@]} -gt 0 ]; then
  moddir=/lib/modules/$release
  mkdir -p "$root/lib/modules"
  : >"$root/lib/modules/load-order"
  for name in "${modules[@]}"; do
    # A driver built into the kernel needs no module.
    grep -qE "/${name//[-_]/[-_]}\.ko\$" "$moddir/modules.builtin" 2>/dev/null && continue
    line=$(grep -E "(^|/)${name//[-_]/[-_]}\.ko(\.[a-z]+)?:" "$moddir/modules.dep" | head -n1 || true)
    [ -n "$line" ] || { echo "make_initramfs: no module $name for kernel $release" >&2; exit 1; }
    read -r -a deps <<<"${line#*:}"
    chain=()
    for ((i = ${#deps[@]} - 1; i >= 0; i--)); do chain+=("${deps[$i]}"); done
    chain+=("${line%%:*}")
    for file in "${chain[@]}"; do
      base=${file##*/} base=${base%%.ko*}
      grep -qx "$base" "$root/lib/modules/load-order" && continue
      unpack_module "$moddir/$file" "$root/lib/modules/$base.ko"
      echo "$base" >>"$root/lib/modules/load-order"
    done
  done
fi
cp "$here/init.sh" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
for add in "${adds[@]}"; do
  src=${add%%:*} dest=${add#*:}
  mkdir -p "$root/$(dirname "$dest")"
  cp "$src" "$root/$dest"
done
for add in "${dynamic[@]}"; do
  for library in $(ldd "${add%%:*}" | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i }'); do
    [ -e "$root$library" ] && continue
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
done
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -1 >"$out"

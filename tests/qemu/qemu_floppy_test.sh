#!/usr/bin/env bash
# End-to-end test of diskette writing through the Linux kernel's own floppy
# driver and through a USB floppy: a Linux guest under QEMU (TCG) boots an
# initramfs with busybox, floppy.ko, the USB storage drivers and a
# self-restoring file, runs the text restorer onto /dev/fd0 or /dev/sda (QEMU's
# usb-storage disk) and powers off; the host then compares the diskette image
# with the source.
#
#   qemu_floppy_test.sh probe   --probe PROGRAM --work DIR
#   qemu_floppy_test.sh restore --probe PROGRAM --stub KOVA_STUB --kova KOVA --work DIR
#
# "probe" only proves that kernel, module and emulated drive work together.
# "restore" runs the scenarios side by side and prints one line per scenario
# with its outcome and exit code. Exit 0 when all pass, 1 when one fails, 77
# (skipped) when the machine lacks QEMU, a kernel or a static busybox.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
shift || true
probe="" stub="" kova="" work=""
while [ $# -gt 0 ]; do
  case $1 in
    --probe) probe=$2; shift 2 ;;
    --stub) stub=$2; shift 2 ;;
    --kova) kova=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "qemu_floppy_test: unknown argument $1" >&2; exit 2 ;;
  esac
done

skip() { echo "SKIP: $*"; exit 77; }
absolute() { [ -n "$1" ] && [ -e "$1" ] && realpath "$1" || echo "$1"; }
probe=$(absolute "$probe") stub=$(absolute "$stub") kova=$(absolute "$kova")

# ---------------------------------------------------------------- prerequisites
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
kernel=""
for candidate in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
  release=${candidate##*/vmlinuz-}
  if [ -r "$candidate" ] && ls /lib/modules/"$release"/kernel/drivers/block/floppy.ko* >/dev/null 2>&1; then
    kernel=$candidate
    break
  fi
done
[ -n "$kernel" ] || skip "no readable kernel in /boot with its floppy.ko (package linux-image-amd64)"
# A dynamic busybox would need a libc in the guest; ldd fails on a static one.
{ [ -x /bin/busybox ] && ! ldd /bin/busybox >/dev/null 2>&1; } ||
  skip "no statically linked /bin/busybox (package busybox-static)"
command -v cpio >/dev/null || skip "cpio is not installed"
[ -n "$probe" ] && [ -x "$probe" ] || skip "the floppy probe was not built (sanitizer builds cannot link it statically)"
if [ "$mode" = restore ]; then
  [ -n "$stub" ] && [ -x "$stub" ] || skip "no kova-stub with the text restorer was built (or a sanitizer build)"
  [ -n "$kova" ] && [ -x "$kova" ] || skip "the kova tool was not built"
  command -v mkfs.fat >/dev/null || skip "mkfs.fat is not installed (package dosfstools)"
fi
[ -n "$work" ] || { echo "qemu_floppy_test: --work DIR is required" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
echo "kernel: $kernel"

guest() { "$here/run_guest.sh" --kernel "$kernel" --initrd "$work/initrd.gz" "$@"; }
# The value after a marker line of the guest, e.g. guest_value LOG KOVA-EXIT.
guest_value() { grep -a -o "^$2 [0-9.]*" "$1" | tail -n1 | cut -d' ' -f2; }
# The lines between two markers of a guest log, without carriage returns.
guest_section() { sed -n "/^$2-BEGIN/,/^$2-END/{/^$2-/d;p}" "$1" | tr -d '\r'; }

# How many 18-sector tracks of a diskette image hold the source's data.
tracks_like_source() {
  perl -e 'open my $a, "<", $ARGV[0] or die; open my $b, "<", $ARGV[1] or die;
    binmode $a; binmode $b; my $n = 0;
    while (read($a, my $x, 9216) == 9216 && read($b, my $y, 9216) == 9216) { $n++ if $x eq $y }
    print $n' "$1" source.img
}

failures=0 failed_logs=()
report() {  # scenario, exit code, PASS|FAIL, details[, guest log]
  printf '%-26s exit %-4s %s  %s\n' "$1" "${2:--}" "$3" "$4"
  [ "$3" = PASS ] && return
  failures=$((failures + 1))
  [ -n "${5:-}" ] && failed_logs+=("$5")
}

# ------------------------------------------------------------------- smoke test
if [ "$mode" = probe ]; then
  printf '\r' >keys
  "$here/make_initramfs.sh" --out initrd.gz --kernel "$kernel" \
    --add "$probe:kova/floppy_probe" --add "keys:kova/keys" || exit 1
  truncate -s 1474560 ready.img
  truncate -s 1474560 protected.img
  guest --serial ready.log --run probe --floppy ready.img &
  guest --serial protected.log --run probe --floppy protected.img --readonly &
  guest --serial empty.log --run probe --empty &
  wait
  for name in ready protected empty; do
    state=$(grep -a -o 'probe: state=[a-z-]*' $name.log | cut -d= -f2)
    want=$(case $name in ready) echo ready ;; protected) echo write-protected ;; empty) echo not-ready ;; esac)
    if [ "$state" = "$want" ]; then
      report "probe-$name" "$(guest_value $name.log KOVA-EXIT)" PASS "drive state $state"
    else
      report "probe-$name" "$(guest_value $name.log KOVA-EXIT)" FAIL "drive state '${state}', expected $want"
      grep -a 'probe:\|floppy\|fd0' $name.log
    fi
  done
  [ $failures -eq 0 ]
  exit $?
fi
[ "$mode" = restore ] || { echo "qemu_floppy_test: mode must be probe or restore" >&2; exit 2; }

# ---------------------------------------------------------------- source image
# A FAT12 1.44 MB diskette whose data area is random, so that every track differs.
mkfs.fat -C -n SOURCE source.img 1440 >/dev/null || exit 1
dd if=/dev/urandom of=source.img bs=512 seek=33 count=2847 conv=notrunc status=none || exit 1
"$kova" build -o image.exe source.img --stub "$stub" >build.log 2>&1 ||
  { cat build.log; echo "FAIL: kova build"; exit 1; }
# The diskette prompt is answered with Enter; nothing else is asked.
printf '\r' >keys
# The USB host controller and disk drivers for the USB floppy scenarios.
"$here/make_initramfs.sh" --out initrd.gz --kernel "$kernel" \
  --module xhci-pci --module usb-storage --module sd_mod \
  --add "$probe:kova/floppy_probe" --add "image.exe:kova/image.exe" --add "keys:kova/keys" \
  --add-dynamic "$kova:kova/kova" --add "source.img:kova/source.img" || exit 1

# A formatted diskette holding something else than the source.
mkfs.fat -C -n BLANK formatted.img 1440 >/dev/null
cp formatted.img pristine.img
cp formatted.img protected.img
cp formatted.img swapped.img
cp formatted.img swapped-in.img
cp formatted.img ejected.img
cp formatted.img usb-swapped.img
cp formatted.img usb-swapped-in.img
cp formatted.img usb-ejected.img
cp formatted.img forced.img
cp formatted.img handed-back.img
cp formatted.img host-formatted.img
cp formatted.img host-forced.img
cp formatted.img host-protected.img
cp formatted.img usb-formatted.img
cp formatted.img usb-protected.img
cp formatted.img defaults-fd0.img
cp formatted.img defaults-usb.img
cp formatted.img kova-write-fd0.img
cp formatted.img kova-write-usb.img
cp formatted.img host-kova-write.img
cp formatted.img kova-format-fd0.img
cp formatted.img kova-format-usb.img
cp source.img kova-read-fd0.img
cp source.img kova-read-usb.img
cp source.img host-kova-read.img
chmod a-w host-protected.img  # a virtual diskette without write permission is write-protected
mkfs.fat -C -n DOUBLE dd720.img 720 >/dev/null
cp dd720.img handed-back-in.img
cp dd720.img kova-format-720k.img
protected_sum=$(sha256sum <protected.img)
usb_protected_sum=$(sha256sum <usb-protected.img)

# -------------------------------------------------------------------- scenarios
# The guests run side by side, at most one for each processor (TCG keeps one
# busy), so that none runs into its time limit on a small machine.
slots=$(nproc)
[ "$slots" -ge 2 ] || slots=2
start() {  # command...: started in the background once a slot is free
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n; done
  "$@" &
}
start guest --serial formatted.log --run restore --floppy formatted.img
start guest --serial protected.log --run restore --floppy protected.img --readonly
start guest --serial empty.log --run restore --empty
start guest --serial dd720.log --run restore --floppy dd720.img
# /F: every track formatted before it is written. QEMU's format command writes
# nothing, so only the writes that follow put the data there.
start guest --serial forced.log --run restore --args /F --floppy forced.img

# The drive handed back as it was found: after a formatting restore (/F), a 720K
# diskette swapped in reads whole with a plain open, so the driver detects formats
# again whatever parameters the restore sent.
swap_after_restore() {  # name
  local name=$1
  guest --serial $name.log --run restore --args /F --then read-whole --floppy $name.img \
    --monitor "$work/$name.sock" --timeout 150 &
  local qemu=$!
  for _ in $(seq 1 2400); do
    grep -a -q '^KOVA-SWAP-READY' $name.log 2>/dev/null && break
    kill -0 $qemu 2>/dev/null || break
    sleep 0.05
  done
  if grep -a -q '^KOVA-SWAP-READY' $name.log 2>/dev/null; then
    "$here/monitor.sh" "$work/$name.sock" "eject -f floppy0" >$name.monitor 2>&1
    sleep 1.5
    "$here/monitor.sh" "$work/$name.sock" "change floppy0 $work/$name-in.img raw" >>$name.monitor 2>&1
  fi
  wait $qemu
}
start swap_after_restore handed-back

# Media changes in the middle of the restore, made through the QEMU monitor once
# the percent line shows a fifth of the diskette written: one swaps the diskette
# for another, one takes it out; in the floppy drive and in the USB floppy.
# A "sleep N" among the commands waits on the host between two of them.
# The kernel's floppy driver can hang for good in an O_DIRECT read when the
# diskette is pulled during the transfer (seen about once in ten runs under
# TCG, "floppy0: disk removed during i/o", the restorer stuck in
# submit_bio_wait); such a run is made again, up to three runs in all, and the
# hang is reported (the kernel's, not the restorer's: the process cannot even
# be killed).
change_midway() {  # name, guest options before the image, monitor commands...
  run_change_midway "$@"
  local attempt
  for attempt in 2 3; do
    # A hung run, or one the host's time limit ended first (a slow machine).
    grep -a -q '^KOVA-HUNG' $1.log || ! grep -a -q '^KOVA-EXIT' $1.log || break
    mv $1.log $1.hung.log
    cp pristine.img $1.img
    [ ! -f $1-in.img ] || cp pristine.img $1-in.img
    run_change_midway "$@"
  done
}
run_change_midway() {
  local name=$1 options=$2
  shift 2
  guest --serial $name.log --run restore $options $name.img --monitor "$work/$name.sock" \
    --timeout 150 &
  local qemu=$!
  local seen=0
  for _ in $(seq 1 1200); do
    if grep -a -o '[0-9][0-9][0-9] percent' $name.log 2>/dev/null | awk '$1 >= 20 { found = 1 } END { exit !found }'; then
      seen=1
      break
    fi
    kill -0 $qemu 2>/dev/null || break
    sleep 0.05
  done
  if [ $seen -eq 1 ]; then
    echo "$name: $(grep -a -o '[0-9][0-9][0-9] percent' $name.log | tail -n1) when the monitor was used" >$name.monitor
    local command
    for command in "$@"; do
      case $command in
        sleep\ *) sleep ${command#sleep } ;;
        *) "$here/monitor.sh" "$work/$name.sock" "$command" >>$name.monitor 2>&1 ;;
      esac
    done
  else
    echo "$name: the percent line never reached 20" >$name.monitor
  fi
  wait $qemu
}
# A diskette swapped by hand is out of the drive for a second or more. (Swapped
# within a few milliseconds through the monitor, the change can go unseen by
# the driver: QEMU clears its change line at the next seek; see FINDINGS.md.)
start change_midway swapped --floppy "eject -f floppy0" "sleep 1.5" "change floppy0 $work/swapped-in.img raw"
start change_midway ejected --floppy "eject -f floppy0"
# The USB disk is slowed to 1 MiB/s, about three seconds for the restore, so
# that the monitor comes before the end.
usb="--drive device:/dev/sda --throttle 1048576 --usb"
start change_midway usb-swapped "$usb" "eject -f usbflop" "change usbflop $work/usb-swapped-in.img raw"
start change_midway usb-ejected "$usb" "eject -f usbflop"

# A USB floppy drive: QEMU's usb-storage is a plain removable SCSI disk (it
# takes FORMAT UNIT silently and refuses READ FORMAT CAPACITIES), so the
# diskettes are formatted ones and only the restore onto them is proven.
start guest --serial usb-formatted.log --run restore --usb usb-formatted.img --drive device:/dev/sda
start guest --serial usb-protected.log --run restore --usb usb-protected.img --readonly --drive device:/dev/sda
start guest --serial usb-empty.log --run restore --usb-empty --drive device:/dev/sda

# No KOVA_DRIVE_* at all: the restorer finds the drive itself and restores to
# A:, once on a machine with a floppy drive, once with only a USB floppy.
start guest --serial defaults-fd0.log --run restore --floppy defaults-fd0.img --drive defaults --args a:
start guest --serial defaults-usb.log --run restore --usb defaults-usb.img --drive defaults --args a:

# kova write and kova read through the same drivers: the tool runs in the guest with the
# shared libraries it links (the initramfs takes them along).
start guest --serial kova-write-fd0.log --run kova --floppy kova-write-fd0.img --args write,-q,/kova/source.img,a:
start guest --serial kova-read-fd0.log --run kova --floppy kova-read-fd0.img --args read,-q,a:,-o,/tmp/read.img
start guest --serial kova-write-usb.log --run kova --usb kova-write-usb.img --drive device:/dev/sda --args write,-q,/kova/source.img,a:
start guest --serial kova-read-usb.log --run kova --usb kova-read-usb.img --drive device:/dev/sda --args read,-q,a:,-o,/tmp/read.img

# kova format onto the legacy drive (1.44M and 720K media) and the USB drive, then kova read:
# the diskette and the image read are the diskette kova format makes on the host.
format_args=-q,a:,--label,KOVA-FMT,--serial,1234-ABCD
start guest --serial kova-format-fd0.log --run kova --floppy kova-format-fd0.img --then kova-read \
  --args format,$format_args,--format,1.44M
start guest --serial kova-format-720k.log --run kova --floppy kova-format-720k.img --then kova-read \
  --args format,$format_args,--format,720K
start guest --serial kova-format-usb.log --run kova --usb kova-format-usb.img --drive device:/dev/sda \
  --then kova-read --args format,$format_args,--format,1.44M

# The same restores on virtual diskettes on the host, for the media logs and the time.
host_restore() {  # name, drive, restorer arguments...
  local name=$1 drive=$2
  shift 2
  KOVA_SYSTEM=dos KOVA_DRIVE_A=$drive KOVA_MEDIA_LOG=$work/host-$name.media.log \
    KOVA_TONES=$work/host-$name.tones ./image.exe "$@" <keys >host-$name.out 2>&1
}
host_start=$(date +%s%N)
host_restore formatted "file:$work/host-formatted.img"
host_rc=$?
host_end=$(date +%s%N)
host_restore forced "file:$work/host-forced.img" /F
host_restore protected "file:$work/host-protected.img"
host_restore empty "file:$work/host-empty.img,empty"
KOVA_DRIVE_A=file:$work/host-kova-write.img KOVA_MEDIA_LOG=$work/host-kova-write.media.log \
  "$kova" write -q source.img a: >host-kova-write.out 2>&1
host_kova_write=$?
KOVA_DRIVE_A=file:$work/host-kova-read.img KOVA_MEDIA_LOG=$work/host-kova-read.media.log \
  "$kova" read -q a: -o host-kova-read.out.img >host-kova-read.out 2>&1
host_kova_read=$?
for format in 1.44M 720K; do
  SOURCE_DATE_EPOCH=1700000000 KOVA_DRIVE_A=file:$work/host-format-$format.img \
    "$kova" format ${format_args//,/ } --format $format >host-format-$format.out 2>&1 ||
    cat host-format-$format.out
done
wait

# ------------------------------------------------------------------- judgement
completed="The operation completed with no error."
formatting="Formatting while copying"
finished() { grep -a -q "^KOVA-EXIT" "$1" || echo " (the guest did not finish: see $work/$1)"; }

for name in formatted forced protected empty usb-formatted usb-protected usb-empty; do
  guest_section $name.log KOVA-MEDIA-LOG >$name.media.log
done
read_back=$(grep -c -E '^read A: [0-9]+ [01] 0$' formatted.media.log)
rc=$(guest_value formatted.log KOVA-EXIT)
if [ "$rc" = 0 ] && grep -a -q "$completed" formatted.log && cmp -s formatted.img source.img &&
  [ "$read_back" -ge 160 ]; then
  report formatted "$rc" PASS "written and read back, diskette identical to the source"
else
  report formatted "$rc" FAIL "expected exit 0, 160 tracks read back ($read_back) and an identical diskette ($(cmp formatted.img source.img 2>&1 | head -n1))$(finished formatted.log)" formatted.log
fi

rc=$(guest_value protected.log KOVA-EXIT)
if [ "$rc" = 19 ] && [ "$(sha256sum <protected.img)" = "$protected_sum" ]; then
  report write-protected "$rc" PASS "refused, diskette untouched"
else
  report write-protected "$rc" FAIL "expected exit 19 and an untouched diskette$(finished protected.log)" protected.log
fi

rc=$(guest_value empty.log KOVA-EXIT)
if [ "$rc" = 21 ]; then
  report empty-drive "$rc" PASS "not ready"
else
  report empty-drive "$rc" FAIL "expected exit 21$(finished empty.log)" empty.log
fi

rc=$(guest_value forced.log KOVA-EXIT)
if [ "$rc" = 0 ] && grep -a -q "$formatting" forced.log && grep -a -q "$completed" forced.log &&
  cmp -s forced.img source.img; then
  report formatted-/F "$rc" PASS "every track formatted and written, diskette identical to the source"
else
  report formatted-/F "$rc" FAIL "expected formatting, exit 0 and an identical diskette$(finished forced.log)" forced.log
fi

# QEMU gives a 737,280-byte image the 720K medium for good: it runs at 250 kbit/s
# and the controller refuses every 500 kbit/s transfer of the 1.44M format
# ("sector not found"), and the file could not hold 1.44 MB anyway. So the
# formatting path is taken and must end in a reported failure, never a success.
rc=$(guest_value dd720.log KOVA-EXIT)
if [ "$rc" = 27 ] && grep -a -q "$formatting" dd720.log && ! grep -a -q "$completed" dd720.log &&
  [ "$(stat -c %s dd720.img)" = 737280 ]; then
  report 720k-for-1.44m "$rc" PASS "formatting path taken, sector not found reported (QEMU's 720K medium cannot take 1.44M)"
else
  report 720k-for-1.44m "$rc" FAIL "expected the formatting notice and exit 27 (formatting notice: $(grep -a -c "$formatting" dd720.log))$(finished dd720.log)" dd720.log
fi

rc=$(guest_value handed-back.log KOVA-EXIT)
second_size=$(guest_value handed-back.log KOVA-SECOND-SIZE)
second_sum=$(grep -a -o '^KOVA-SECOND-SHA256 [0-9a-f]*' handed-back.log | cut -d' ' -f2)
if [ "$rc" = 0 ] && cmp -s handed-back.img source.img && [ "$second_size" = 737280 ] &&
  [ "$second_sum" = "$(sha256sum handed-back-in.img | cut -d' ' -f1)" ]; then
  report handed-back "$rc" PASS "after a formatting restore, a 720K diskette swapped in reads whole"
else
  report handed-back "$rc" FAIL "expected exit 0, then the 720K diskette read whole (read ${second_size:-nothing} of 737280 bytes)$(finished handed-back.log)" handed-back.log
fi

for name in swapped ejected usb-swapped usb-ejected; do
  rc=$(guest_value $name.log KOVA-EXIT)
  if grep -a -q '^KOVA-HUNG' $name.log; then
    report media-$name "$rc" FAIL "the restore hung after the change: $(grep -a -m1 '^KOVA-HUNG' $name.log | tr -d '\r' | cut -d' ' -f2-)" $name.log
  elif [ -n "$rc" ] && [ "$rc" != 0 ] && ! grep -a -q "$completed" $name.log && grep -a -q 'when the monitor' $name.monitor; then
    retried=""
    if [ -f $name.hung.log ]; then
      hang=$(grep -a -m1 '^KOVA-HUNG' $name.hung.log | tr -d '\r' | cut -d' ' -f2-)
      if [ -n "$hang" ]; then
        retried="; made again after a hang in the kernel's floppy driver: $hang"
      else
        retried="; made again after a run the time limit ended"
      fi
    fi
    report media-$name "$rc" PASS "failed cleanly, no success reported ($(head -n1 $name.monitor | cut -d: -f2-))$retried"
  else
    split=""
    [ "${name%swapped}" != "$name" ] && split=", source tracks on the first diskette: $(tracks_like_source $name.img), on the second: $(tracks_like_source $name-in.img) of 160"
    report media-$name "$rc" FAIL "expected a failure without the success message; $(head -n1 $name.monitor)$split$(finished $name.log)" $name.log
  fi
done

# USB floppy: restored onto a formatted diskette through /dev/sda.
read_back=$(grep -c -E '^read A: [0-9]+ [01] 0$' usb-formatted.media.log)
rc=$(guest_value usb-formatted.log KOVA-EXIT)
if [ "$rc" = 0 ] && grep -a -q "$completed" usb-formatted.log && cmp -s usb-formatted.img source.img &&
  [ "$read_back" -ge 160 ]; then
  report usb-formatted "$rc" PASS "/dev/sda written and read back, diskette identical to the source"
else
  report usb-formatted "$rc" FAIL "expected exit 0, 160 tracks read back ($read_back) and an identical diskette ($(cmp usb-formatted.img source.img 2>&1 | head -n1))$(finished usb-formatted.log)" usb-formatted.log
fi

rc=$(guest_value usb-protected.log KOVA-EXIT)
if [ "$rc" = 19 ] && [ "$(sha256sum <usb-protected.img)" = "$usb_protected_sum" ]; then
  report usb-write-protected "$rc" PASS "refused, diskette untouched"
else
  report usb-write-protected "$rc" FAIL "expected exit 19 and an untouched diskette$(finished usb-protected.log)" usb-protected.log
fi

rc=$(guest_value usb-empty.log KOVA-EXIT)
if [ "$rc" = 21 ]; then
  report usb-empty-drive "$rc" PASS "not ready"
else
  report usb-empty-drive "$rc" FAIL "expected exit 21$(finished usb-empty.log)" usb-empty.log
fi

# Drive defaults: which nodes the guest had, and the restore onto A:.
nodes() { grep -a -o '^KOVA-NODES.*' "$1" | tr -d '\r' | cut -d' ' -f2- | sed 's/ *$//'; }
for name in fd0 usb; do
  log=defaults-$name.log
  rc=$(guest_value $log KOVA-EXIT)
  case $name in
    fd0) machine="fd0" want_nodes='(^| )fd0( |$)' ;;
    usb) machine="sda, no fd0" want_nodes='^sda *$' ;;
  esac
  if [ "$rc" = 0 ] && grep -a -q "$completed" $log && cmp -s defaults-$name.img source.img &&
    nodes $log | grep -q -E "$want_nodes"; then
    report defaults-$name "$rc" PASS "no KOVA_DRIVE_*, guest drives: $(nodes $log); A: found and restored, identical"
  else
    report defaults-$name "$rc" FAIL "expected drives $machine (seen: $(nodes $log)), exit 0 and an identical diskette on A:$(finished $log)" $log
  fi
done

if [ "$host_rc" = 0 ] && cmp -s host-formatted.img source.img; then
  report host-virtual "$host_rc" PASS "the same restore on a virtual diskette, identical"
else
  report host-virtual "$host_rc" FAIL "expected exit 0 and an identical virtual diskette"
  tr '\r' '\n' <host-formatted.out | tail -n 20
fi

# The controls must be the same track by track: the real driver and the virtual
# diskette get the same operations in the same order with the same results.
# (Not for the 720K diskette: a virtual one takes any format it is given.)
for name in formatted forced protected empty usb-formatted usb-protected usb-empty; do
  host=host-${name#usb-}.media.log node=/dev/fd0
  [ "$name" != "${name#usb-}" ] && node=/dev/sda
  if [ -s $name.media.log ] && diff -u $host $name.media.log >$name.media.diff; then
    report media-log-$name - PASS "guest $node and host virtual diskette: $(wc -l <$name.media.log) identical operations"
  else
    report media-log-$name - FAIL "the operations differ (first differences below, all in $work/$name.media.diff)"
    head -n 20 $name.media.diff
  fi
done

# kova write and kova read: the diskette (or the image read) is the source, and the guest's
# drive got the same operations as the tool's on a virtual diskette on the host.
source_sum=$(sha256sum source.img | cut -d' ' -f1)
if [ "$host_kova_write" = 0 ] && cmp -s host-kova-write.img source.img &&
  [ "$host_kova_read" = 0 ] && cmp -s host-kova-read.out.img source.img; then
  report kova-host-virtual 0 PASS "kova write and read on virtual diskettes, identical"
else
  report kova-host-virtual "$host_kova_write/$host_kova_read" FAIL "expected exit 0 and identical images: $(tail -n 3 host-kova-write.out host-kova-read.out | tr '\n' ' ')"
fi
for node in fd0 usb; do
  for step in write read; do
    name=kova-$step-$node log=kova-$step-$node.log
    rc=$(guest_value $log KOVA-EXIT)
    guest_section $log KOVA-MEDIA-LOG >$name.media.log
    if [ $step = write ]; then
      cmp -s $name.img source.img && same=1 || same=0
      what="diskette identical to the source"
    else
      [ "$(grep -a -o '^KOVA-SHA256 [0-9a-f]*' $log | cut -d' ' -f2)" = "$source_sum" ] && same=1 || same=0
      what="image read identical to the diskette"
      # A read leaves the diskette as it was.
      cmp -s $name.img source.img || same=0
    fi
    if [ "$rc" = 0 ] && [ $same = 1 ]; then
      report $name "$rc" PASS "$what"
    else
      report $name "$rc" FAIL "expected exit 0 and the $what$(finished $log)" $log
    fi
    if [ -s $name.media.log ] && diff -u host-kova-$step.media.log $name.media.log >$name.media.diff; then
      report media-log-$name - PASS "guest and host virtual diskette: $(wc -l <$name.media.log) identical operations"
    else
      report media-log-$name - FAIL "the operations differ (first differences below, all in $work/$name.media.diff)"
      head -n 20 $name.media.diff
    fi
  done
done

# kova format: the diskette and what kova read reads of it are the host's freshly made one.
for case in fd0:1.44M 720k:720K usb:1.44M; do
  name=kova-format-${case%%:*} format=${case#*:} log=kova-format-${case%%:*}.log
  rc=$(guest_value $log KOVA-EXIT)
  read_rc=$(guest_value $log KOVA-READ-EXIT)
  expected=host-format-$format.img
  read_sum=$(grep -a -o '^KOVA-SHA256 [0-9a-f]*' $log | cut -d' ' -f2)
  if [ "$rc" = 0 ] && [ "$read_rc" = 0 ] && [ -s $expected ] && cmp -s $name.img $expected &&
    [ "$read_sum" = "$(sha256sum $expected | cut -d' ' -f1)" ]; then
    report $name "$rc" PASS "formatted as $format, diskette and kova read identical to the host's"
  else
    report $name "$rc/${read_rc:-}" FAIL "expected exit 0 and the $format diskette of the host ($(cmp $name.img $expected 2>&1 | head -n1))$(finished $log)" $log
  fi
done

read -r guest_start guest_end <<<"$(grep -a -o '^KOVA-TIME [0-9. ]*' formatted.log | cut -d' ' -f2-)"
read -r usb_start usb_end <<<"$(grep -a -o '^KOVA-TIME [0-9. ]*' usb-formatted.log | cut -d' ' -f2-)"
if [ -n "${guest_end:-}" ] && [ -n "${usb_end:-}" ]; then
  awk -v gs="$guest_start" -v ge="$guest_end" -v us="$usb_start" -v ue="$usb_end" \
    -v hs="$host_start" -v he="$host_end" 'BEGIN {
    printf "time of a full restore: guest /dev/fd0 %.2f s, guest USB /dev/sda %.2f s, host virtual diskette %.3f s\n",
      ge - gs, ue - us, (he - hs) / 1e9 }'
fi

if [ $failures -ne 0 ]; then
  echo "$failures scenario(s) failed; guest consoles in $work/*.log"
  for log in "${failed_logs[@]}"; do
    echo "---- $log (restorer output and kernel messages)"
    sed -n '/^KOVA-START/,/^KOVA-EXIT/p' "$log" | tr '\r' '\n' | grep -a -v '^$' | grep -a -v 'percent copied' | tail -n 25
    guest_section "$log" KOVA-KERNEL-LOG | tail -n 10
  done
fi
[ $failures -eq 0 ]

#!/usr/bin/env bash
# Boots the test guest once under QEMU (TCG only) with a floppy drive, a USB
# floppy (QEMU's usb-storage disk on an xHCI controller), or both.
#
#   run_guest.sh --kernel VMLINUZ --initrd FILE --serial LOG --run STEP
#                [--floppy IMG | --empty] [--usb IMG | --usb-empty] [--readonly]
#                [--throttle BYTES_PER_SECOND]
#                [--drive KOVA_DRIVE_A | --drive defaults]
#                [--args A,B] [--then STEP] [--monitor SOCKET] [--timeout SECONDS]
#
# --readonly write-protects the diskettes given. --usb and --usb-empty (a USB
# drive without a diskette) make the guest load the USB drivers and wait for
# /dev/sda; --throttle limits the USB disk's transfer rate. --drive is what the
# guest sets as KOVA_DRIVE_A (device:/dev/fd0 when not given; "defaults" sets
# no KOVA_DRIVE_*). --then kova-read: after the kova command the guest reads the
# diskette back with kova read. --then read-whole: after the restore the guest waits for
# the diskette to be swapped (through the monitor) and reads the new one whole.
# The guest console goes to LOG. With --monitor the QEMU monitor listens on
# the unix socket SOCKET (see monitor.sh). Exits with QEMU's code, or 124
# when the guest did not power off in time.
set -euo pipefail
kernel="" initrd="" serial="" run="" floppy="" usb="" usb_empty="" throttle="" readonly="" empty="" drive="" args="" then="" monitor="" timeout=90
while [ $# -gt 0 ]; do
  case $1 in
    --kernel) kernel=$2; shift 2 ;;
    --initrd) initrd=$2; shift 2 ;;
    --serial) serial=$2; shift 2 ;;
    --run) run=$2; shift 2 ;;
    --floppy) floppy=$2; shift 2 ;;
    --usb) usb=$2; shift 2 ;;
    --usb-empty) usb_empty=1; shift ;;
    --readonly) readonly=",readonly=on"; shift ;;
    --throttle) throttle=",throttling.bps-total=$2"; shift 2 ;;
    --empty) empty=1; shift ;;
    --drive) drive=$2; shift 2 ;;
    --args) args=$2; shift 2 ;;
    --then) then=$2; shift 2 ;;
    --monitor) monitor=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) echo "run_guest: unknown argument $1" >&2; exit 2 ;;
  esac
done

# no_timer_check: on a busy host the emulated timer can miss the kernel's boot-time check
# ("IO-APIC + timer doesn't work"), which then panics.
append="console=ttyS0 panic=-1 no_timer_check kova.run=$run"
[ -n "$args" ] && append+=" kova.args=$args"
[ -n "$drive" ] && append+=" kova.drive=$drive"
[ -n "$then" ] && append+=" kova.then=$then"
[ -n "$usb$usb_empty" ] && append+=" kova.usb=on"
qemu=(qemu-system-x86_64 -M pc -accel tcg -m 256 -nodefaults -no-user-config
  -kernel "$kernel" -initrd "$initrd" -append "$append"
  -display none -serial "file:$serial" -no-reboot)
if [ -n "$empty" ]; then
  # A 1.44 MB drive with no diskette in it.
  qemu+=(-drive if=floppy,id=floppy0 -global isa-fdc.fallback=144)
elif [ -n "$floppy" ]; then
  qemu+=(-drive "if=floppy,format=raw,file=$floppy$readonly")
fi
if [ -n "$usb$usb_empty" ]; then
  medium=",format=raw,file=$usb$readonly$throttle"
  [ -n "$usb_empty" ] && medium=""
  qemu+=(-device qemu-xhci,id=xhci -drive "if=none,id=usbflop$medium"
    -device usb-storage,bus=xhci.0,drive=usbflop,removable=on)
fi
[ -n "$monitor" ] && qemu+=(-monitor "unix:$monitor,server=on,wait=off")
exec timeout --kill-after=5 "$timeout" "${qemu[@]}"

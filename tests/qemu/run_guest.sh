#!/usr/bin/env bash
# Boots the test guest once under QEMU (TCG only) with one floppy drive.
#
#   run_guest.sh --kernel VMLINUZ --initrd FILE --serial LOG --run STEP
#                (--floppy IMG [--readonly] | --empty)
#                [--args A,B] [--monitor SOCKET] [--timeout SECONDS]
#
# The guest console goes to LOG. With --monitor the QEMU monitor listens on
# the unix socket SOCKET (see monitor.sh). Exits with QEMU's code, or 124
# when the guest did not power off in time.
set -euo pipefail
kernel="" initrd="" serial="" run="" floppy="" readonly="" empty="" args="" monitor="" timeout=90
while [ $# -gt 0 ]; do
  case $1 in
    --kernel) kernel=$2; shift 2 ;;
    --initrd) initrd=$2; shift 2 ;;
    --serial) serial=$2; shift 2 ;;
    --run) run=$2; shift 2 ;;
    --floppy) floppy=$2; shift 2 ;;
    --readonly) readonly=",readonly=on"; shift ;;
    --empty) empty=1; shift ;;
    --args) args=$2; shift 2 ;;
    --monitor) monitor=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) echo "run_guest: unknown argument $1" >&2; exit 2 ;;
  esac
done

append="console=ttyS0 panic=-1 kova.run=$run"
[ -n "$args" ] && append+=" kova.args=$args"
qemu=(qemu-system-x86_64 -M pc -accel tcg -m 256 -nodefaults -no-user-config
  -kernel "$kernel" -initrd "$initrd" -append "$append"
  -display none -serial "file:$serial" -no-reboot)
if [ -n "$empty" ]; then
  # A 1.44 MB drive with no diskette in it.
  qemu+=(-drive if=floppy,id=floppy0 -global isa-fdc.fallback=144)
else
  qemu+=(-drive "if=floppy,format=raw,file=$floppy$readonly")
fi
[ -n "$monitor" ] && qemu+=(-monitor "unix:$monitor,server=on,wait=off")
exec timeout --kill-after=5 "$timeout" "${qemu[@]}"

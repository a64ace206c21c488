#!/bin/busybox sh
# /init of the QEMU floppy test guest. Mounts the kernel file systems, loads
# the floppy driver, runs the step named by kova.run= on the kernel command
# line and powers off. Everything the host needs is written to the console
# between KOVA-* marker lines.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys

arg() { sed -n "s/.*kova\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
run=$(arg run)
restore_args=$(arg args | tr ',' ' ')

insmod /lib/floppy.ko
echo "KOVA-INSMOD $?"
i=0
while [ ! -b /dev/fd0 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done

case $run in
  probe)
    /kova/floppy_probe /dev/fd0
    echo "KOVA-EXIT $?"
    ;;
  restore)
    # The text restorer, with drive A: on the real driver and the keys the
    # host prepared on standard input.
    cd /tmp
    start=$(cut -d' ' -f1 /proc/uptime)
    echo "KOVA-START"
    KOVA_SYSTEM=dos KOVA_DRIVE_A=device:/dev/fd0 KOVA_MEDIA_LOG=/tmp/media.log \
      KOVA_TONES=/tmp/tones /kova/image.exe $restore_args </kova/keys &
    restorer=$!
    # A restore that hangs is shown where it waits, then ended.
    (
      sleep 45
      if kill -0 $restorer 2>/dev/null; then
        echo
        echo "KOVA-HUNG state: $(grep State /proc/$restorer/status), waiting in: $(cat /proc/$restorer/wchan)"
        cat /proc/$restorer/stack 2>/dev/null | sed 's/^/KOVA-HUNG /'
        kill -9 $restorer
        sleep 2
        if kill -0 $restorer 2>/dev/null; then
          echo "KOVA-EXIT hung (cannot be killed)"
          dmesg | tail -n 20
          poweroff -f
        fi
      fi
    ) &
    watchdog=$!
    wait $restorer
    rc=$?
    kill $watchdog 2>/dev/null
    end=$(cut -d' ' -f1 /proc/uptime)
    echo
    echo "KOVA-EXIT $rc"
    echo "KOVA-TIME $start $end"
    echo "KOVA-MEDIA-LOG-BEGIN"
    cat /tmp/media.log 2>/dev/null
    echo "KOVA-MEDIA-LOG-END"
    ;;
  *)
    echo "KOVA-EXIT 125 (unknown step '$run')"
    ;;
esac
echo "KOVA-KERNEL-LOG-BEGIN"
dmesg | grep -i -E 'floppy|fd0|fdc' | tail -n 40
echo "KOVA-KERNEL-LOG-END"
sync
poweroff -f

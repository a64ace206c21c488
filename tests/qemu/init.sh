#!/bin/busybox sh
# /init of the QEMU floppy test guest. Mounts the kernel file systems, loads
# the floppy driver (and the USB storage drivers when asked), runs the step
# named by kova.run= on the kernel command line and powers off. Everything the
# host needs is written to the console between KOVA-* marker lines.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys

arg() { sed -n "s/.*kova\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
run=$(arg run)
restore_args=$(arg args | tr ',' ' ')
# kova.drive= is KOVA_DRIVE_A for the restore (device:/dev/fd0 when not given);
# "defaults" sets no KOVA_DRIVE_* at all, so the restorer finds the drives itself.
drive=$(arg drive)
[ -n "$drive" ] || drive=device:/dev/fd0

insmod /lib/floppy.ko
floppy=$?
echo "KOVA-INSMOD $floppy"
i=0
while [ $floppy -eq 0 ] && [ ! -b /dev/fd0 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done

# kova.usb=on: the USB host controller and usb-storage drivers, then up to 30 s
# for the USB disk to show up as /dev/sda (usb-storage without its settling delay).
if [ "$(arg usb)" = on ]; then
  while read -r module; do
    options=""
    [ "$module" = usb-storage ] && options="delay_use=0"
    insmod /lib/modules/$module.ko $options || echo "KOVA-INSMOD-FAILED $module"
  done </lib/modules/load-order
  i=0
  while [ ! -b /dev/sda ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  echo "KOVA-USB $(cat /sys/block/sda/removable 2>/dev/null) $(cat /sys/block/sda/size 2>/dev/null) ro=$(cat /sys/block/sda/ro 2>/dev/null)"
fi
echo "KOVA-NODES $(ls /dev | grep -E '^(fd[0-9]|sd[a-z])$' | tr '\n' ' ')"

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
    [ "$drive" = defaults ] || export KOVA_DRIVE_A="$drive"
    KOVA_SYSTEM=dos KOVA_MEDIA_LOG=/tmp/media.log \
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
    # kova.then=read-whole: the host swaps the diskette once it sees the marker (out of the
    # drive for 1.5 s, so that the driver sees the change); then the new diskette is read
    # whole with a plain open, as any program would, and shown by its size and SHA-256.
    if [ "$(arg then)" = read-whole ]; then
      echo "KOVA-SWAP-READY"
      sleep 8
      dd if=/dev/fd0 of=/tmp/second.img bs=512 2>/dev/null
      echo "KOVA-SECOND-SIZE $(wc -c </tmp/second.img)"
      echo "KOVA-SECOND-SHA256 $(sha256sum /tmp/second.img | cut -d' ' -f1)"
    fi
    ;;
  kova)
    # The kova tool with the arguments of kova.args= (commas for spaces), drive A: as for
    # the restore; an image read to /tmp/read.img is shown by its SHA-256.
    cd /tmp
    echo "KOVA-START"
    [ "$drive" = defaults ] || export KOVA_DRIVE_A="$drive"
    # A fixed moment, so that kova format makes the diskette the host makes for it.
    SOURCE_DATE_EPOCH=1700000000 KOVA_MEDIA_LOG=/tmp/media.log /kova/kova $restore_args </dev/null
    rc=$?
    echo
    echo "KOVA-EXIT $rc"
    # kova.then=kova-read: the diskette is then read back whole with kova read.
    if [ "$(arg then)" = kova-read ]; then
      /kova/kova read -q a: -o /tmp/read.img </dev/null
      echo "KOVA-READ-EXIT $?"
    fi
    [ -f /tmp/read.img ] && echo "KOVA-SHA256 $(sha256sum /tmp/read.img | cut -d' ' -f1)"
    echo "KOVA-MEDIA-LOG-BEGIN"
    cat /tmp/media.log 2>/dev/null
    echo "KOVA-MEDIA-LOG-END"
    ;;
  *)
    echo "KOVA-EXIT 125 (unknown step '$run')"
    ;;
esac
echo "KOVA-KERNEL-LOG-BEGIN"
dmesg | grep -i -E 'floppy|fd0|fdc|usb|sda|scsi' | tail -n 40
echo "KOVA-KERNEL-LOG-END"
sync
poweroff -f

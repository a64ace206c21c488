/* Guest-side check that the kernel, floppy.ko and QEMU's controller work
   together. Opens the drive without probing the medium, flushes the driver's
   state (which also clears the change flag left from boot), reads sector 0,
   polls the drive state and prints the classification the media layer uses:
   ready (writable or write-protected), not ready, or unreadable. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "/dev/fd0";
    int fd = open(path, O_RDWR | O_NONBLOCK | O_DIRECT);
    if (fd < 0) {
        printf("probe: open O_RDWR %s: %s\n", path, strerror(errno));
        fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECT);
    }
    if (fd < 0) {
        printf("probe: open %s: %s\n", path, strerror(errno));
        return 1;
    }
    if (ioctl(fd, FDFLUSH) != 0) printf("probe: FDFLUSH: %s\n", strerror(errno));

    void *sector = NULL;
    if (posix_memalign(&sector, 512, 512) != 0) return 1;
    ssize_t got = pread(fd, sector, 512, 0);
    int read_errno = errno;
    if (got == 512) {
        const unsigned char *bytes = sector;
        printf("probe: read sector 0 ok, bytes 510-511 = %02x %02x\n", bytes[510], bytes[511]);
    } else {
        printf("probe: read sector 0: %s\n", got < 0 ? strerror(read_errno) : "short read");
    }

    struct floppy_drive_struct state;
    if (ioctl(fd, FDPOLLDRVSTAT, &state) != 0) {
        printf("probe: FDPOLLDRVSTAT: %s\n", strerror(errno));
        return 1;
    }
    printf("probe: FDPOLLDRVSTAT flags=0x%02lx\n", state.flags);

    struct floppy_struct geometry;
    if (ioctl(fd, FDGETPRM, &geometry) == 0) {
        printf("probe: FDGETPRM size=%u sect=%u head=%u track=%u rate=0x%02x\n", geometry.size,
               geometry.sect, geometry.head, geometry.track, geometry.rate);
    } else {
        printf("probe: FDGETPRM: %s\n", strerror(errno));
    }

    const char *state_name;
    const int changed = state.flags & (FD_DISK_CHANGED | FD_DISK_NEWCHANGE | FD_VERIFY);
    if (got == 512) {
        state_name = (state.flags & FD_DISK_WRITABLE) ? "ready" : "write-protected";
    } else {
        state_name = changed ? "not-ready" : "unreadable";
    }
    printf("probe: state=%s\n", state_name);
    close(fd);
    return 0;
}

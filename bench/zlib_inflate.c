/* The floor every figure is measured against: a bare zlib raw inflate of the
 * stream at OFFSET (LENGTH bytes) of FILE, in 2 KB reads and 32 KB writes.
 *   kova-bench-zlib FILE OFFSET LENGTH OUT */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || lseek(in, atol(argv[2]), SEEK_SET) < 0) return 2;
    long left = atol(argv[3]);
    static unsigned char input[2048], window[32768];
    z_stream zs = {0};
    if (inflateInit2(&zs, -15) != Z_OK) return 3;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.avail_in == 0) {
            ssize_t got = read(in, input, left < 2048 ? (size_t)left : 2048);
            if (got <= 0) return 3;
            left -= got;
            zs.next_in = input;
            zs.avail_in = (uInt)got;
        }
        zs.next_out = window;
        zs.avail_out = sizeof window;
        rc = inflate(&zs, Z_NO_FLUSH);
        size_t have = sizeof window - zs.avail_out;
        if (have && write(out, window, have) != (ssize_t)have) return 2;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END && close(out) == 0 ? 0 : 3;
}

/* A bare libdeflate whole-buffer decompress of the stream at OFFSET (LENGTH
 * bytes) of FILE into a buffer of BOUND bytes, written to OUT in one go.
 *   kova-bench-libdeflate FILE OFFSET LENGTH BOUND OUT */
#include <fcntl.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 6) return 1;
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[5], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    struct stat st;
    if (in < 0 || out < 0 || fstat(in, &st) != 0) return 2;
    const unsigned char* file = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
    if (file == MAP_FAILED) return 2;
    size_t bound = (size_t)atol(argv[4]), size = 0;
    unsigned char* records = malloc(bound);
    struct libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!records || !d ||
        libdeflate_deflate_decompress(d, file + atol(argv[2]), (size_t)atol(argv[3]), records,
                                      bound, &size) != LIBDEFLATE_SUCCESS)
        return 3;
    return write(out, records, size) == (ssize_t)size && close(out) == 0 ? 0 : 2;
}

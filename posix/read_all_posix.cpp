/*
 * Loops over read and pread until the buffer is full, the file ends or an error occurs;
 * interrupted calls are repeated and short reads continue behind the bytes already in.
 */
#include "posix/read_all.h"

#include <unistd.h>

#include <cerrno>

namespace posix {

ssize_t ReadSome(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

IoCount ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    IoCount count;
    while (count.bytes < size) {
        const ssize_t n = ReadSome(fd, bytes + count.bytes, size - count.bytes);
        // End of file leaves the error at 0, so a short count without an error means the file
        // ended.
        if (n < 0) count.error = errno;
        if (n <= 0) break;
        count.bytes += static_cast<std::size_t>(n);
    }
    return count;
}

IoCount PreadAll(int fd, void* data, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(data);
    IoCount count;
    while (count.bytes < size) {
        // With offset 100 and 30 bytes in, the next read starts at 130.
        const ssize_t n = ::pread(fd, bytes + count.bytes, size - count.bytes,
                                  static_cast<off_t>(offset + count.bytes));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) count.error = errno;
        if (n <= 0) break;
        count.bytes += static_cast<std::size_t>(n);
    }
    return count;
}

}  // namespace posix

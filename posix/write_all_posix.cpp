/*
 * Loops over write and pwrite until the whole buffer is out, repeating interrupted calls and
 * continuing a short write behind the bytes already taken.
 */
#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace posix {

IoCount WriteCounted(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    IoCount count;
    while (count.bytes < size) {
        const ssize_t n = ::write(fd, bytes + count.bytes, size - count.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) count.error = errno;
        // A write that takes nothing also ends the loop, which could otherwise spin for ever.
        if (n <= 0) break;
        count.bytes += static_cast<std::size_t>(n);
    }
    return count;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    // The count decides, not the error, since a write returning 0 stops early with error 0.
    return WriteCounted(fd, data, size).bytes == size;
}

bool PwriteAll(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace posix

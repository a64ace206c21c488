/*
 * Gathers the file in pieces until a read returns zero, so no size is needed beforehand.
 */
#include "platform/media/small_file.h"

#include <fcntl.h>

#include "posix/read_all.h"
#include "posix/unique_fd.h"

namespace media {

std::optional<std::string> ReadSmallFile(const std::string& path) {
    const posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = posix::ReadSome(fd.Get(), buffer, sizeof buffer);
        // Drops what was read so far, so a caller never takes part of a file for the whole.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace media

// The log file itself: opened for appending, one write per line.
#include "platform/media/media_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace media {

std::shared_ptr<MediaLog> MediaLog::Open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "KOVA_MEDIA_LOG: cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::shared_ptr<MediaLog>(new MediaLog(posix::UniqueFd(fd)));
}

void MediaLog::Write(std::string_view operation, char letter, std::optional<std::uint16_t> cylinder,
                     std::optional<std::uint16_t> head, Code result) {
    const std::string line = FormatLogLine(operation, letter, cylinder, head, result);
    // One write per line keeps lines whole when several drives or processes share the file;
    // a log that cannot be written must not change the operation's result.
    [[maybe_unused]] const ssize_t n = ::write(fd_.Get(), line.data(), line.size());
}

}  // namespace media

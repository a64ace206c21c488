#include "posix/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace posix {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

int UniqueFd::Close() {
    if (fd_ < 0) return 0;
    return ::close(Release()) == 0 ? 0 : errno;
}

}  // namespace posix

#include "posix/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace posix {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) {
        // Closed on the way out of a call that failed, it keeps that call's errno.
        const int error = errno;
        ::close(fd_);
        errno = error;
    }
    fd_ = fd;
}

int UniqueFd::Close() {
    if (fd_ < 0) return 0;
    return ::close(Release()) == 0 ? 0 : errno;
}

}  // namespace posix

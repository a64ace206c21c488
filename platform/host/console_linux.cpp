#include "platform/host/console.h"

#include "encoding/cp850.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace host {

bool WriteCp850(int fd, std::string_view cp850Text) {
    const std::string utf8 = cp850::ToUtf8(cp850Text);
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace host

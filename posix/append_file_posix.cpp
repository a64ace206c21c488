#include "posix/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "posix/unique_fd.h"

namespace posix {

bool AppendToFile(const std::string& path, std::string_view text) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    // One write keeps a line whole among other writers' lines (O_APPEND).
    return fd && ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace posix

/*
 * Wraps one memfd descriptor that the object owns: the constructor makes it, Append writes to it
 * and the destructor closes it. Path is built from the descriptor number, so it names the file
 * only while that descriptor is open.
 */
#include "tools/output/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/read_all.h"
#include "posix/write_all.h"
#include "tools/output/tool_error.h"

namespace tools {

MemoryFile::MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0)
        throw ToolError(ExitInput,
                        std::string("cannot make a memory file: ") + std::strerror(errno));
}

// Once the delegated constructor has finished, the destructor runs even if Append throws, so the
// descriptor is not leaked.
MemoryFile::MemoryFile(const char* name, const uint8_t* data, std::size_t size) : MemoryFile(name) {
    Append(data, size);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
MemoryFile::MemoryFile(MemoryFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

std::string MemoryFile::Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

void MemoryFile::Append(const uint8_t* data, std::size_t size) {
    if (!posix::WriteAll(fd_, data, size))
        throw ToolError(ExitInput,
                        std::string("cannot hold the input in memory: ") + std::strerror(errno));
}

bool MemoryFile::ReadAll(std::vector<uint8_t>& bytes, std::size_t limit) const {
    struct stat st {};
    // The size is compared with the limit before anything is allocated.
    if (::fstat(fd_, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit)
        return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    return posix::PreadAll(fd_, bytes.data(), bytes.size(), 0).bytes == bytes.size();
}

}  // namespace tools

// Bytes held in an anonymous memory file (memfd): a file other code can open
// by name (/proc/self/fd/N) that lives only as long as its descriptors and
// leaves nothing on any disk. kova holds standard input, archives and the
// answers of its archive reader this way, never in $TMPDIR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class MemoryFile {
public:
    // An empty memory file; `name` shows in /proc/PID/fd. Throws
    // ToolError(ExitInput) when the kernel gives none.
    explicit MemoryFile(const char* name);
    // One holding `size` bytes of `data`.
    MemoryFile(const char* name, const uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(MemoryFile&& other) noexcept;
    MemoryFile& operator=(MemoryFile&&) = delete;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Fd() const { return fd_; }
    // The name that opens this file again, in this process and its children.
    std::string Path() const;
    // Appends; throws ToolError(ExitInput) when the bytes cannot be held.
    void Append(const uint8_t* data, std::size_t size);
    // The whole file into `bytes`; false when it cannot be read or holds more
    // than `limit` bytes.
    bool ReadAll(std::vector<uint8_t>& bytes, std::size_t limit) const;

private:
    int fd_ = -1;
};

}  // namespace tools

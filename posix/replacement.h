// Outputs that replace a file whole or not at all. The new contents go to a
// temporary file beside the file they replace and take its name in one
// rename, so that at every moment the name holds either the old file or the
// whole new one. A symbolic link is written through: its final target is
// replaced and the link stays. A replaced file keeps its permissions and,
// where this process may set them, its owner and group; a new file gets the
// permissions the umask leaves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace posix {

enum class OutputKind { Missing, Regular, Directory, CharacterDevice, BlockDevice, Other };

// What an output name finally refers to.
struct OutputTarget {
    std::string path;  // the name with symbolic links followed
    OutputKind kind = OutputKind::Missing;
    int error = 0;  // errno when the name cannot be followed (a loop of links); kind is then
                    // Missing and path the name as given
    // Of an existing file:
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

OutputTarget FindOutputTarget(const std::string& name);

// The temporary file of one output. Destroyed without PutInPlace, it is
// closed and removed.
class Replacement {
public:
    Replacement() = default;
    ~Replacement() { Abandon(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Creates the temporary file beside `target` (a Missing or Regular one);
    // 0 or the errno. An executable output gets execute permission wherever
    // it has read permission.
    int Create(const OutputTarget& target, bool executable);
    int Fd() const { return fd_; }

    // Gives the file its permissions and owner and closes it; then renames
    // it over the target. Each answers 0 or the errno; after a failure the
    // temporary file is removed.
    int Finish();
    int PutInPlace();

    // Closes and removes the temporary file, if any.
    void Abandon();

private:
    int fd_ = -1;
    std::string temporary_;
    std::string target_;
    bool existed_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

}  // namespace posix

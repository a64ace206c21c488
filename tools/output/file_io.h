// Whole-file reads with a bound, and outputs that appear only once they are
// complete. "-" names standard input or standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace posix {
class Replacement;
}

namespace tools {

// Bounds of the inputs kova reads whole.
inline constexpr uint64_t LargestTextFileBytes = 1 << 20;   // a label text or message file
inline constexpr uint64_t LargestStubBytes = 256u << 20;    // a restorer program
inline constexpr uint64_t LargestPasswordFileBytes = 4096;  // read up to its first line

// Reads a whole file, or standard input for "-". More than `limit` bytes is
// refused with "PATH is larger than <what>: N bytes". Throws
// ToolError(ExitInput) naming the file on any failure.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit,
                                   const std::string& what);
std::string ReadTextFile(const std::string& path);

// The first line of a file or of standard input ("-"), without its newline;
// nothing after it is read. A first line longer than `limit` is refused.
std::string ReadFirstLine(const std::string& path, std::size_t limit);

// The device and inode of an existing file (links followed), to tell whether
// two names are one file.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(const std::string& path, FileIdentity& identity);
bool IdentityOf(int fd, FileIdentity& identity);
// The identities of the inputs that exist ("-" is standard input).
std::vector<FileIdentity> InputIdentities(const std::vector<std::string>& paths);

// The size the system gives for whatever the name holds (links followed), none when there is
// nothing.
std::optional<uint64_t> SizeAtPath(const std::string& path);

// Whether standard error is a terminal, where progress is shown in place.
bool StandardErrorIsTerminal();

struct OutputRules {
    bool Executable = false;
    // The files the command reads: an output that is one of them is refused
    // rather than overwritten.
    std::vector<FileIdentity> Inputs;
};

// An output written to a temporary file beside its final name and renamed over
// it by Commit (posix/replacement.h: the name never goes missing, links are
// written through, a replaced file keeps its permissions and owner). Without
// Commit the temporary file is removed, so a failed run never leaves a
// half-written output behind. A device, a directory or any other file that is
// not a regular one is refused at once, and so is an input of the command.
// "-" is standard output, refused when it is a terminal; its bytes are held
// until Commit. In a regular file, 4 KB blocks of zeros are left as holes (a
// sparse file).
class OutputFile {
public:
    explicit OutputFile(std::string path, OutputRules rules = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Commit();

private:
    void CommitToStandardOutput();

    std::string path_;  // as the user named it
    std::unique_ptr<posix::Replacement> replacement_;
    int fd_ = -1;  // the replacement's, until Commit
    bool executable_;
    bool toStandardOutput_ = false;
    uint64_t position_ = 0;  // where the next byte goes
    std::size_t hole_ = 0;   // zero bytes after the last written, not yet skipped over
    static constexpr std::size_t HoleBlock = 4096;
    std::vector<uint8_t> held_;  // the bytes for standard output
};

}  // namespace tools

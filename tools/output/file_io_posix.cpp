/*
 * Reads inputs under a size bound and writes outputs by way of a replacement file. An OutputFile
 * first checks its target, then creates the temporary file; Write appends to it, skipping zero
 * blocks, and Commit settles a trailing hole before the file takes its final name. Between calls
 * the descriptor's offset plus hole_ equals position_, which the block arithmetic and the seeks
 * rely on. For "-" the bytes gather in held_ and leave only at Commit. Failures are thrown as
 * ToolError with the exit code that fits.
 */
#include "tools/output/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "encoding/zero_bytes.h"
#include "posix/read_all.h"
#include "posix/replacement.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

std::string SystemText() { return std::strerror(errno); }

// The size comes as text because it is not always known: a regular file gives its exact size, a
// pipe only "more than N".
[[noreturn]] void TooLarge(const std::string& path, const std::string& what,
                           const std::string& size) {
    throw ToolError(ExitInput, path + " is larger than " + what + ": " + size + " bytes");
}

void WriteAll(int fd, const uint8_t* p, std::size_t size, const std::string& name) {
    if (!posix::WriteAll(fd, p, size))
        throw ToolError(ExitOutput, "cannot write " + name + ": " + SystemText());
}

// The file named, or standard input for "-", which stays open.
int OpenInput(const std::string& path, posix::UniqueFd& owned) {
    // `owned` stays empty here, so leaving the caller does not close standard input. In the other
    // case the returned descriptor is valid only while `owned` lives.
    if (path == "-") return STDIN_FILENO;
    owned.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!owned) throw ToolError(ExitInput, "cannot open " + path + ": " + SystemText());
    return owned.Get();
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit,
                                   const std::string& what) {
    posix::UniqueFd owned;
    const int fd = OpenInput(path, owned);
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        // Opening a directory for reading succeeds and only the read fails, so it is told apart
        // here with a clearer message.
        if (S_ISDIR(st.st_mode)) throw ToolError(ExitInput, path + " is a directory");
        if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit)
            TooLarge(path, what, std::to_string(st.st_size));
    }
    // Devices and pipes tell no size: read one byte past the bound at most.
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = posix::ReadSome(fd, buffer, sizeof buffer);
        if (got < 0) throw ToolError(ExitInput, "cannot read " + path + ": " + SystemText());
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
        // Exactly `limit` bytes are accepted. This also catches a regular file that grows after
        // fstat.
        if (bytes.size() > limit) TooLarge(path, what, "more than " + std::to_string(limit));
    }
    return bytes;
}

std::string ReadTextFile(const std::string& path) {
    const std::vector<uint8_t> bytes =
        ReadWholeFile(path, LargestTextFileBytes, "a text kova reads");
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadFirstLine(const std::string& path, std::size_t limit) {
    posix::UniqueFd owned;
    const int fd = OpenInput(path, owned);
    // Byte by byte, so that standard input keeps what follows the line.
    std::string line;
    ssize_t got = 0;
    uint8_t c = 0;
    // Ends in four ways: a newline, the end of input, a read error, or a full line with one more
    // byte in `c`. With a limit of 3, "abc" and a newline pass, while "abcd" stops with 'd' in
    // `c`.
    while ((got = posix::ReadSome(fd, &c, 1)) == 1 && c != '\n') {
        if (line.size() == limit) break;
        line += static_cast<char>(c);
    }
    if (got < 0) throw ToolError(ExitInput, "cannot read " + path + ": " + SystemText());
    // Only the limit leaves a byte read that is not a newline. Input that ends without a newline
    // is accepted, and empty input gives an empty line.
    if (got == 1 && c != '\n')
        throw ToolError(ExitInput, path + ": the first line is longer than " +
                                       std::to_string(limit) + " bytes");
    return line;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool IdentityOf(int fd, FileIdentity& identity) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

std::vector<FileIdentity> InputIdentities(const std::vector<std::string>& paths) {
    std::vector<FileIdentity> identities;
    for (const std::string& path : paths) {
        FileIdentity identity;
        // A name that cannot be examined is left out without an error, so the result may be
        // shorter than `paths` and does not match it by position.
        if (path == "-" ? IdentityOf(STDIN_FILENO, identity) : IdentityOf(path, identity))
            identities.push_back(identity);
    }
    return identities;
}

std::optional<uint64_t> SizeAtPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// Every check on the target comes before Create, so a refused output leaves no temporary file
// behind.
OutputFile::OutputFile(std::string path, OutputRules rules)
    : path_(std::move(path)), executable_(rules.Executable) {
    if (path_ == "-") {
        if (isatty(STDOUT_FILENO))
            throw ToolError(ExitUsage,
                            "standard output is a terminal: redirect it to a file or a "
                            "pipe, or name the output file");
        toStandardOutput_ = true;
        return;
    }
    const posix::OutputTarget target = posix::FindOutputTarget(path_);
    if (target.error == ELOOP)
        throw ToolError(ExitOutput, path_ + ": too many levels of symbolic links");
    if (target.error != 0)
        throw ToolError(ExitOutput,
                        "cannot read the link " + path_ + ": " + std::strerror(target.error));
    switch (target.kind) {
        case posix::OutputKind::Missing:
        case posix::OutputKind::Regular:
            break;
        case posix::OutputKind::CharacterDevice:
        case posix::OutputKind::BlockDevice:
            throw ToolError(ExitOutput, path_ +
                                            " is a device; kova writes only files here (to "
                                            "write a diskette in a drive, use kova write)");
        case posix::OutputKind::Directory:
            throw ToolError(ExitOutput, path_ + " is a directory");
        case posix::OutputKind::Other:
            throw ToolError(ExitOutput, path_ + " exists and is not a regular file");
    }
    // Device and inode are compared rather than names, so an input reached through another path or
    // a hard link is recognised. A missing target has no identity to compare.
    const FileIdentity self{target.device, target.inode};
    if (target.kind == posix::OutputKind::Regular)
        for (const FileIdentity& input : rules.Inputs)
            if (input == self)
                throw ToolError(ExitOutput, path_ +
                                                " is an input of this command; writing it "
                                                "would destroy what is read: name another output");
    replacement_ = std::make_unique<posix::Replacement>();
    if (const int error = replacement_->Create(target, executable_))
        throw ToolError(ExitOutput, "cannot create " + path_ + ": " + std::strerror(error));
    // Borrowed: the replacement owns the descriptor, and this class does not close it.
    fd_ = replacement_->Fd();
}

// Defined here because the header only declares posix::Replacement, and unique_ptr needs the
// complete type to delete it.
OutputFile::~OutputFile() = default;

void OutputFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (toStandardOutput_) {
        held_.insert(held_.end(), p, p + size);
        return;
    }
    // A diskette image is mostly empty sectors: file-system blocks of zeros
    // are left as holes, which read back as the same zeros and take no space;
    // the rest is written in as few calls as it comes in. Only the first and
    // the last block of a call can be partial, and zeros skipped before data
    // in a block still read back as zeros.
    const auto blockAt = [&](std::size_t at) {
        // The piece from `at` to the next 4096 boundary of the file, or to the end of the data.
        // With position_ 1000 and size 10000 the pieces are 3096, 4096 and 2808 bytes.
        return std::min(size - at,
                        HoleBlock - static_cast<std::size_t>((position_ + at) % HoleBlock));
    };
    const auto holeAt = [&](std::size_t at) { return encoding::AllZero(p + at, blockAt(at)); };
    for (std::size_t at = 0; at < size;) {
        const bool hole = holeAt(at);
        // Neighbouring pieces of the same kind are joined, so a long run of data takes one
        // WriteAll.
        std::size_t end = at + blockAt(at);
        while (end < size && holeAt(end) == hole) end += blockAt(end);
        if (hole) {
            // Only counted: zeros from several calls add up and cost a single seek once data
            // follows.
            hole_ += end - at;
        } else {
            if (hole_ != 0 && lseek(fd_, static_cast<off_t>(hole_), SEEK_CUR) < 0)
                throw ToolError(ExitOutput, "cannot write " + path_ + ": " + SystemText());
            hole_ = 0;
            WriteAll(fd_, p + at, end - at, path_);
        }
        at = end;
    }
    position_ += size;
}

void OutputFile::CommitToStandardOutput() {
    // What stdio still buffers must go first, since WriteAll uses the descriptor directly and
    // would overtake it.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, held_.data(), held_.size(), "standard output");
    held_.clear();
}

void OutputFile::Commit() {
    if (toStandardOutput_) return CommitToStandardOutput();
    // A hole at the end is not yet part of the file.
    if (hole_ != 0) {
        // The offset is where the last data ended, so the length is set from there: data up to
        // 8192 and a hole of 4096 give 12288. An output of zeros alone starts from 0.
        const off_t end = lseek(fd_, 0, SEEK_CUR);
        if (end < 0 || ftruncate(fd_, end + static_cast<off_t>(hole_)) != 0) {
            // Taken before Abandon, whose own system calls could change errno.
            const std::string text = SystemText();
            replacement_->Abandon();
            throw ToolError(ExitOutput, "cannot write " + path_ + ": " + text);
        }
    }
    fd_ = -1;
    // The content is finished before the name is touched, so an error here is thrown before
    // PutInPlace runs.
    if (const int error = replacement_->Finish())
        throw ToolError(ExitOutput, "cannot write " + path_ + ": " + std::strerror(error));
    if (const int error = replacement_->PutInPlace())
        throw ToolError(ExitOutput, "cannot create " + path_ + ": " + std::strerror(error));
}

}  // namespace tools

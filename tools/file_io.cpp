/*
 * Loads files into memory and writes outputs under a temporary name until they are complete. An
 * OutputFile is constructed, written to any number of times and committed once; fd_ is 0 or more
 * while the temporary file is its to remove, and -1 once Commit has closed it. Failures throw
 * ToolError, with ExitInput for reads and ExitOutput for writes.
 */
#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tool_error.h"

namespace tools {
namespace {

std::string SystemText() { return std::strerror(errno); }

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ToolError(ExitInput, "cannot open " + path + ": " + SystemText());
    struct stat st {};
    // On Linux, fopen opens a directory for reading without complaint, so it is told apart here.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw ToolError(ExitInput, path + " is a directory");
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread gives 0 both at the end and on an error; ferror must tell which before the stream is
    // closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw ToolError(ExitInput, "cannot read " + path + ": " + SystemText());
    return bytes;
}

std::string ReadTextFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

OutputFile::OutputFile(std::string path, bool executable)
    : path_(std::move(path)), executable_(executable) {
    temporary_ = path_ + ".partial-XXXXXX";
    // mkstemp writes the name it chose over the six X's, so temporary_ then holds the real name.
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) throw ToolError(ExitOutput, "cannot create " + path_ + ": " + SystemText());
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void OutputFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(ExitOutput, "cannot write " + path_ + ": " + SystemText());
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void OutputFile::Commit() {
    // mkstemp creates the file 0600; give it the permissions a new file of
    // this kind gets under the user's umask.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = (executable_ ? 0777 : 0666) & ~mask;
    bool written = fchmod(fd_, mode) == 0;
    std::string text = written ? "" : SystemText();
    // Some filesystems report a failed write only at close, so its result counts too.
    if (close(fd_) != 0 && written) {
        written = false;
        text = SystemText();
    }
    fd_ = -1;
    if (!written) {
        unlink(temporary_.c_str());
        throw ToolError(ExitOutput, "cannot write " + path_ + ": " + text);
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string text = SystemText();
        unlink(temporary_.c_str());
        throw ToolError(ExitOutput, "cannot create " + path_ + ": " + text);
    }
}

}  // namespace tools

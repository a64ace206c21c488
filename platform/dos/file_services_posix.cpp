// File functions 3Ch to 43h, 4400h and 56h over POSIX files, plus the printer
// devices.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/console.h"
#include "platform/dos/services.h"
#include "posix/read_all.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace dos {
namespace {

// lpt1 to lpt3 give port 0 to 2, prn port 0; any case, optional colon.
int PrinterPortOf(const char* name) {
    // One trailing colon is dropped before the length is judged, so "LPT2:" becomes "lpt2" and
    // gives port 1. A name with a directory in front, such as "/tmp/prn", is too long to match and
    // stays an ordinary file.
    std::size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == ':') --n;
    char lower[5] = {};
    // This check must stay ahead of the loop: it lets at most four characters into lower, whose
    // fifth byte stays zero and ends the string for strcmp.
    if (n != 3 && n != 4) return -1;
    for (std::size_t i = 0; i < n; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (n == 3) return std::strcmp(lower, "prn") == 0 ? 0 : -1;
    if (std::strncmp(lower, "lpt", 3) == 0 && lower[3] >= '1' && lower[3] <= '3')
        return lower[3] - '1';
    return -1;
}

// The writing flag matters only for an errno without a case of its own, where it picks between the
// write and the read fault. EINVAL counts as a seek error because lseek gives it for a position
// before the start of the file.
uint16_t CodeOfErrno(int e, bool writing) {
    switch (e) {
        case ENOENT:
            return error::FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return error::PathNotFound;
        case EMFILE:
        case ENFILE:
            return error::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return error::AccessDenied;
        case EBADF:
            return error::InvalidHandle;
        case EINVAL:
            return error::SeekError;
        default:
            return writing ? error::WriteFault : error::ReadFault;
    }
}

// Readable stays false, so DosReadFile refuses the handle. The caller's handle is set only on
// success; when the table is full, the job just opened is released with its entry.
uint16_t OpenPrinter(Machine& m, int port, uint16_t& handle) {
    OpenFile file;
    file.Type = OpenFile::Kind::Printer;
    file.Printer = m.Ports().Open(port, m.PrintJobTitle);
    if (!file.Printer) return error::FileNotFound;
    file.Writable = true;
    const int h = m.AddFile(std::move(file));
    if (h < 0) return error::TooManyOpenFiles;
    handle = static_cast<uint16_t>(h);
    return 0;
}

uint16_t OpenHost(Machine& m, const char* name, int flags, bool readable, bool writable,
                  mode_t mode, uint16_t& handle) {
    // An empty name is answered here, before the directory test below could look at it.
    if (*name == '\0') return error::FileNotFound;
    posix::UniqueFd fd(::open(name, flags | O_CLOEXEC, mode));
    if (!fd) {
        // The errno is copied first because building the string and calling stat may overwrite it.
        const int e = errno;
        // DOS tells a missing directory from a missing file.
        if (e == ENOENT) {
            std::string dir(name);
            const std::size_t slash = dir.find_last_of('/');
            // The part before the last slash is tested: "a/b.txt" gives "a", "/b.txt" gives "/"
            // and "b.txt" gives ".". If that directory exists, the ENOENT was about the file
            // itself.
            dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0) return error::PathNotFound;
        }
        return CodeOfErrno(e, false);
    }
    struct stat st {};
    // POSIX lets a directory be opened read-only, so success alone does not prove a file. Opening
    // one for writing fails with EISDIR, which maps to the same code.
    if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode)) return error::AccessDenied;
    OpenFile file;
    file.Type = OpenFile::Kind::HostFile;
    file.Host = std::move(fd);
    file.Readable = readable;
    file.Writable = writable;
    const int h = m.AddFile(std::move(file));
    if (h < 0) return error::TooManyOpenFiles;
    handle = static_cast<uint16_t>(h);
    return 0;
}

}  // namespace

uint16_t DosCreateFile(Machine& m, const char* name, uint16_t attributes, uint16_t& handle) {
    const int port = PrinterPortOf(name);
    if (port >= 0) return OpenPrinter(m, port, handle);
    // The mode counts only when the call makes the file; one that exists keeps its permissions.
    // Even with 0444 the descriptor from this call can write, so a program can fill the read-only
    // file it has just created.
    const mode_t mode = (attributes & 0x01) ? 0444 : 0666;  // bit 0: read-only
    return OpenHost(m, name, O_RDWR | O_CREAT | O_TRUNC, true, true, mode, handle);
}

uint16_t DosOpenFile(Machine& m, const char* name, uint8_t mode, uint16_t& handle) {
    // Device names are settled before the mode is looked at, so a printer handle is write-only
    // whatever access was asked for.
    const int port = PrinterPortOf(name);
    if (port >= 0) return OpenPrinter(m, port, handle);
    // Bits 0-2: access. The sharing bits have no meaning for one program.
    switch (mode & 0x07) {
        case 0:
            return OpenHost(m, name, O_RDONLY, true, false, 0, handle);
        case 1:
            return OpenHost(m, name, O_WRONLY, false, true, 0, handle);
        case 2:
            return OpenHost(m, name, O_RDWR, true, true, 0, handle);
        default:
            return error::InvalidAccess;
    }
}

uint16_t DosCloseFile(Machine& m, uint16_t handle) {
    OpenFile* file = m.File(handle);
    if (!file) return error::InvalidHandle;
    // An output never committed is dropped with its temporary file; a file's descriptor goes
    // with its entry.
    if (file->Replacement) file->Replacement->Abandon();
    // This destroys the entry that file points to, so the pointer must not be used after it.
    m.RemoveFile(handle);
    return 0;
}

uint16_t DosReadFile(Machine& m, uint16_t handle, std::span<uint8_t> buffer, uint16_t& got) {
    got = 0;
    OpenFile* file = m.File(handle);
    if (!file) return error::InvalidHandle;
    // The access flag is tested before the kind, so a printer handle normally stops here. The
    // count is already 0 by then, so a failed read reports no bytes.
    if (!file->Readable) return error::AccessDenied;
    if (file->Type == OpenFile::Kind::Console) return ConsoleRead(m, buffer, got);
    if (file->Type != OpenFile::Kind::HostFile) return error::AccessDenied;
    const posix::IoCount read = posix::ReadAll(file->Descriptor(), buffer.data(), buffer.size());
    if (read.error != 0) return CodeOfErrno(read.error, false);
    // The cast loses nothing for Int21h, whose buffer is CX bytes and so at most 65535. A caller
    // with a longer span would get a cut count.
    got = static_cast<uint16_t>(read.bytes);
    return 0;
}

uint16_t DosWriteFile(Machine& m, uint16_t handle, std::span<const uint8_t> data,
                      uint16_t& written) {
    written = 0;
    OpenFile* file = m.File(handle);
    if (!file) return error::InvalidHandle;
    if (!file->Writable) return error::AccessDenied;
    if (file->Type == OpenFile::Kind::Console) return ConsoleWrite(m, handle, data, written);
    if (file->Type == OpenFile::Kind::Printer) {
        // HostPrinter::Write gives the whole length or 0, so a failed print job shows up as a
        // count of 0 with a success code.
        written = static_cast<uint16_t>(file->Printer->Write(data.data(), data.size()));
        return 0;
    }
    const posix::IoCount out = posix::WriteCounted(file->Descriptor(), data.data(), data.size());
    // A full volume is no error: the count written tells it, as in DOS.
    const bool full = out.error == ENOSPC || out.error == EDQUOT || out.error == EFBIG;
    // Only other errors fail the call. If 200 of 512 bytes fit on a full volume, the code is 0 and
    // written is 200, so the caller must compare the counts.
    if (out.error != 0 && !full) return CodeOfErrno(out.error, true);
    written = static_cast<uint16_t>(out.bytes);
    return 0;
}

uint16_t DosSeekFile(Machine& m, uint16_t handle, uint8_t method, int32_t distance,
                     uint32_t& position) {
    OpenFile* file = m.File(handle);
    if (!file) return error::InvalidHandle;
    if (method > 2) return error::InvalidFunction;
    // The console and printers have no position: a seek with a valid method succeeds and reports
    // 0.
    if (file->Type != OpenFile::Kind::HostFile) {
        position = 0;
        return 0;
    }
    const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    // From the start the distance is unsigned; from the current position or
    // the end it is signed.
    const off_t offset = method == 0 ? static_cast<off_t>(static_cast<uint32_t>(distance))
                                     : static_cast<off_t>(distance);
    // A distance of -1 means 4294967295 with method 0, but one byte back from the current position
    // with method 1.
    const off_t at = ::lseek(file->Descriptor(), offset, whence);
    if (at < 0) return CodeOfErrno(errno, false);
    position = static_cast<uint32_t>(at);
    return 0;
}

uint16_t DosDeleteFile(Machine&, const char* name) {
    struct stat st {};
    // lstat does not follow links, so a link to a directory can be deleted as a link. If lstat
    // fails, unlink fails in turn and its errno supplies the code.
    if (::lstat(name, &st) == 0 && S_ISDIR(st.st_mode)) return error::AccessDenied;
    if (::unlink(name) != 0) return CodeOfErrno(errno, true);
    return 0;
}

uint16_t DosRenameFile(Machine&, const char* from, const char* to) {
    // DOS renames only onto a name that is free; POSIX would replace.
    struct stat st {};
    // lstat also finds a link whose target is missing, so such a name counts as taken. Renaming a
    // file to its own name is refused too.
    if (::lstat(to, &st) == 0) return error::AccessDenied;
    // A rename across file systems fails with EXDEV, which has no case in CodeOfErrno and so
    // becomes a write fault.
    if (::rename(from, to) != 0) return CodeOfErrno(errno, true);
    return 0;
}

uint16_t DosGetFileAttributes(Machine&, const char* name, uint16_t& attributes) {
    if (PrinterPortOf(name) >= 0) return error::FileNotFound;  // devices have no directory entry
    struct stat st {};
    if (::stat(name, &st) != 0) return CodeOfErrno(errno, false);
    attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= 0x10;
    // The read-only bit tells whether this process may write, not what the mode bits say: a
    // superuser may see a 0444 file as writable. A directory that cannot be written gives 0x11.
    if (::access(name, W_OK) != 0) attributes |= 0x01;
    return 0;
}

uint16_t DosDeviceInfo(Machine& m, uint16_t handle, uint16_t& info) {
    OpenFile* file = m.File(handle);
    if (!file) return error::InvalidHandle;
    info = 0;
    if (file->Type != OpenFile::Kind::HostFile) {
        info = 0x80;  // a character device
        return 0;
    }
    struct stat st {};
    // A host path can itself name a device or a pipe, such as /dev/null, and is then reported as a
    // character device.
    if (::fstat(file->Descriptor(), &st) == 0 && !S_ISREG(st.st_mode)) info = 0x80;
    return 0;
}

}  // namespace dos

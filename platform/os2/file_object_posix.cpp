// Ordinary files: the open flags and modes of DosOpen over POSIX files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <string>

#include "platform/os2/doscalls.h"
#include "platform/os2/open_object.h"
#include "platform/os2/sharing.h"
#include "posix/read_all.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace os2::detail {
namespace {

// Maps the errors that mean the same for each operation; the caller names the code for the rest.
// EIO thus becomes ERROR_READ_FAULT from Read but ERROR_ACCESS_DENIED from OpenFile.
USHORT FromErrno(int error, USHORT otherwise) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        // A directory opened for writing fails with this errno. Opened for reading it succeeds,
        // and OpenFile's fstat check then gives the same code.
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return otherwise;
    }
}

// Owns the descriptor together with the share hold, so both last until Close or destruction. The
// access mode is checked here first, which gives OS/2's code without a system call.
class FileObject : public OpenObject {
public:
    FileObject(posix::UniqueFd fd, USHORT access, ShareHold share)
        : fd_(std::move(fd)), access_(access), share_(std::move(share)) {}
    ~FileObject() override { Close(); }

    USHORT Read(void* buffer, USHORT count, USHORT& actual) override {
        actual = 0;
        if (access_ == OPEN_ACCESS_WRITEONLY) return ERROR_ACCESS_DENIED;
        const ssize_t n = posix::ReadSome(fd_.Get(), buffer, count);
        if (n < 0) return FromErrno(errno, ERROR_READ_FAULT);
        // The narrowing loses nothing, since count is itself a USHORT.
        actual = static_cast<USHORT>(n);
        return NO_ERROR;
    }

    // A full disk writes what fits and answers success with the shorter count,
    // or ERROR_DISK_FULL when nothing fitted.
    USHORT Write(const void* buffer, USHORT count, USHORT& actual) override {
        actual = 0;
        if (access_ == OPEN_ACCESS_READONLY) return ERROR_ACCESS_DENIED;
        const posix::IoCount out = posix::WriteCounted(fd_.Get(), buffer, count);
        actual = static_cast<USHORT>(out.bytes);
        if (out.bytes == count) return NO_ERROR;
        // A short write that stopped for another reason returns its error, yet `actual` still
        // tells how many bytes went out.
        if (out.bytes > 0 && (out.error == 0 || out.error == ENOSPC)) return NO_ERROR;
        return FromErrno(out.error, ERROR_WRITE_FAULT);
    }

    USHORT Seek(LONG distance, USHORT method, ULONG& position) override {
        // FILE_BEGIN keeps this 0; the other two methods take their base from the descriptor.
        off_t base = 0;
        if (method == FILE_CURRENT) base = ::lseek(fd_.Get(), 0, SEEK_CUR);
        if (method == FILE_END) base = ::lseek(fd_.Get(), 0, SEEK_END);
        if (base < 0) return ERROR_SEEK;
        off_t target = base + distance;
        // In a 10-byte file, FILE_END with distance -12 gives target -2 and stops here.
        if (target < 0) return ERROR_NEGATIVE_SEEK;
        // The new position is reported as a ULONG, so targets past 4 GiB - 1 are refused.
        if (target > 0xFFFFFFFFll) return ERROR_SEEK;
        if (::lseek(fd_.Get(), target, SEEK_SET) < 0) return ERROR_SEEK;
        position = static_cast<ULONG>(target);
        return NO_ERROR;
    }

    USHORT Close() override {
        // Makes a second call harmless, which the destructor needs after an explicit Close.
        if (!fd_) return NO_ERROR;
        const int error = fd_.Close();
        // The hold goes only after the descriptor is closed, so another open can't be admitted
        // while this one still has the file.
        share_.reset();
        return error == 0 ? NO_ERROR : ERROR_WRITE_FAULT;
    }

private:
    posix::UniqueFd fd_;
    USHORT access_;
    ShareHold share_;
};

}  // namespace

USHORT OpenFile(PCSZ name, USHORT openFlags, USHORT openMode, USHORT attribute, USHORT& action,
                std::shared_ptr<OpenObject>& object) {
    USHORT access = openMode & 0x7;
    // The three access bits can hold up to 7, but only 0 to 2 have a meaning.
    if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_ACCESS;
    if (!ValidShareMode(openMode)) return ERROR_INVALID_PARAMETER;
    // The low four bits say what to do with an existing file, the next four with a missing one.
    // FILE_TRUNCATE | FILE_CREATE is 0x0012, giving ifExists 2 and ifMissing 1.
    USHORT ifExists = openFlags & 0x0F, ifMissing = (openFlags >> 4) & 0x0F;
    if (ifExists > 2 || ifMissing > 1 || (openFlags & 0xFF00)) return ERROR_INVALID_PARAMETER;
    // Reads through `name`, so the caller must not pass null.
    if (*name == '\0') return ERROR_FILE_NOT_FOUND;

    int flags = O_CLOEXEC | (access == OPEN_ACCESS_READONLY    ? O_RDONLY
                             : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY
                                                               : O_RDWR);
    bool created = false;
    // Tried without O_CREAT first, so that `created` can tell a new file from an existing one.
    posix::UniqueFd fd(::open(name, flags));
    if (!fd && errno == ENOENT) {
        if (ifMissing == 0) return ERROR_OPEN_FAILED;
        mode_t permissions = (attribute & FILE_READONLY) ? 0444 : 0666;
        // A file made read-only still gets a descriptor that may write, as on OS/2.
        fd.Reset(::open(name, flags | O_CREAT | O_EXCL, permissions));
        created = static_cast<bool>(fd);
        // Another process may create the file between the two opens. O_EXCL then fails, and the
        // file is opened as an existing one with `created` still false.
        if (!fd && errno == EEXIST) fd.Reset(::open(name, flags));
    }
    if (!fd) return FromErrno(errno, ERROR_ACCESS_DENIED);
    if (!created && ifExists == 0) return ERROR_OPEN_FAILED;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    // Sharing is checked before anything is truncated, so that a refused open
    // leaves another holder's data alone.
    std::string key = "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // The key is built from device and inode, so two paths or hard links to one file meet in the
    // same sharing check.
    ShareHold share = AcquireShare(key, openMode);
    if (!share) return ERROR_SHARING_VIOLATION;
    action = created ? FILE_CREATED : FILE_EXISTED;
    if (!created && ifExists == 2) {
        // Truncating needs write access, so a read-only open that asks for it is refused.
        if (access == OPEN_ACCESS_READONLY || ::ftruncate(fd.Get(), 0) != 0)
            return ERROR_ACCESS_DENIED;
        action = FILE_TRUNCATED;
    }
    object = std::make_shared<FileObject>(std::move(fd), access, std::move(share));
    return NO_ERROR;
}

}  // namespace os2::detail

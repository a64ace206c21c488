/*
 * Turns an output name into a handle on the active machine, and later puts the finished output
 * under that name. Creating sorts the target by kind: devices and printers are written directly,
 * while regular or missing files get a posix::Replacement that travels inside the OpenFile entry.
 * Committing takes it out of the entry again and finishes it. Host errors leave as DOS codes
 * through CodeOf.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/dos/machine.h"
#include "platform/dos/output_files.h"
#include "platform/dos/services.h"
#include "posix/replacement.h"

namespace dos {
namespace {

// The name "a.img" tests ".", "/a.img" tests "/" and "/tmp/a.img" tests "/tmp".
bool FolderExists(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint16_t CodeOf(int e, const std::string& path) {
    switch (e) {
        case ENOENT:
            // The host can give ENOENT both for a missing folder and for one that takes no new
            // entry, so the folder itself decides the code.
            return FolderExists(path) ? error::CannotMakeEntry : error::PathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return error::PathNotFound;
        case EROFS:
            return error::CannotMakeEntry;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return error::AccessDenied;
        case EMFILE:
        case ENFILE:
            return error::TooManyOpenFiles;
        default:
            return error::WriteFault;
    }
}

// Sets handle only on success; a full table leaves it untouched.
uint16_t AddHostFile(Machine& m, OpenFile file, uint16_t& handle) {
    const int h = m.AddFile(std::move(file));
    if (h < 0) return error::TooManyOpenFiles;
    handle = static_cast<uint16_t>(h);
    return 0;
}

}  // namespace

uint16_t CreateOutputFile(const char* name, uint16_t& handle) {
    Machine& m = ActiveMachine();
    if (*name == '\0') return error::FileNotFound;
    const posix::OutputTarget target = posix::FindOutputTarget(name);
    if (target.error != 0) return CodeOf(target.error, name);
    switch (target.kind) {
        case posix::OutputKind::Directory:
            return error::AccessDenied;
        case posix::OutputKind::BlockDevice:
        case posix::OutputKind::Other:
            return error::InvalidParameter;
        case posix::OutputKind::CharacterDevice: {
            // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the
            // process.
            const int fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return CodeOf(errno, target.path);
            OpenFile file;
            file.Host.Reset(fd);
            file.Writable = true;
            return AddHostFile(m, std::move(file), handle);
        }
        case posix::OutputKind::Missing:
        case posix::OutputKind::Regular:
            break;
    }
    // A printer name is a device of DOS, not a file of the folder.
    if (target.kind == posix::OutputKind::Missing && DosOpenFile(m, name, 1, handle) == 0) {
        // The open may have found something other than a printer; that is closed again and the
        // name goes on as a file.
        if (m.File(handle)->Type == OpenFile::Kind::Printer) return 0;
        DosCloseFile(m, handle);
    }
    // A file this user may not write is not replaced behind its back.
    if (target.kind == posix::OutputKind::Regular && ::access(target.path.c_str(), W_OK) != 0)
        return CodeOf(errno, target.path);
    auto replacement = std::make_unique<posix::Replacement>();
    if (const int e = replacement->Create(target, false)) return CodeOf(e, target.path);
    OpenFile file;
    file.Writable = true;
    file.Replacement = std::move(replacement);
    return AddHostFile(m, std::move(file), handle);
}

uint16_t CommitOutputFile(uint16_t handle) {
    Machine& m = ActiveMachine();
    OpenFile* file = m.File(handle);
    if (!file || file->Type != OpenFile::Kind::HostFile) return DosCloseFile(m, handle);
    // Taken out before RemoveFile, so that the replacement outlives its table entry.
    std::unique_ptr<posix::Replacement> replacement = std::move(file->Replacement);
    // Character devices carry no replacement and are only closed.
    if (!replacement) return DosCloseFile(m, handle);
    // From here the handle is gone even if a later step fails, so the caller must not use it
    // again.
    m.RemoveFile(handle);
    // PutInPlace runs only after Finish has succeeded, so a failed finish does not reach the step
    // that takes the name.
    if (const int e = replacement->Finish()) return CodeOf(e, "");
    if (const int e = replacement->PutInPlace()) return CodeOf(e, "");
    return 0;
}

}  // namespace dos

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "posix/replacement.h"

namespace posix {
namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// The target of one symbolic link, relative to the link's folder.
bool ReadLink(const std::string& link, std::string& next) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
    const std::string target(buffer, static_cast<std::size_t>(n));
    next = !target.empty() && target.front() == '/' ? target : DirectoryOf(link) + target;
    return true;
}

OutputKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return OutputKind::Regular;
    if (S_ISDIR(mode)) return OutputKind::Directory;
    if (S_ISCHR(mode)) return OutputKind::CharacterDevice;
    if (S_ISBLK(mode)) return OutputKind::BlockDevice;
    return OutputKind::Other;
}

}  // namespace

OutputTarget FindOutputTarget(const std::string& name) {
    OutputTarget target;
    target.path = name;
    // Links are followed one by one, so that a dangling one names the file to create.
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.path.c_str(), &st) != 0) {
            if (errno != ENOENT) target.error = errno;
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.kind = KindOf(st.st_mode);
            target.mode = st.st_mode & 07777;
            target.owner = st.st_uid;
            target.group = st.st_gid;
            target.device = static_cast<uint64_t>(st.st_dev);
            target.inode = static_cast<uint64_t>(st.st_ino);
            return target;
        }
        std::string next;
        if (hops == kMostLinks || !ReadLink(target.path, next)) {
            target.error = hops == kMostLinks ? ELOOP : errno;
            target.path = name;
            return target;
        }
        target.path = next;
    }
}

int Replacement::Create(const OutputTarget& target, bool executable) {
    Abandon();
    target_ = target.path;
    existed_ = target.kind == OutputKind::Regular;
    if (existed_) {
        mode_ = target.mode & 0777;  // set-id bits are not carried over to new contents
        owner_ = target.owner;
        group_ = target.group;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = (executable ? 0777 : 0666) & ~mask;
    }
    if (executable) mode_ |= (mode_ & 0444) >> 2;
    temporary_ = target_ + ".partial-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        return error;
    }
    return 0;
}

int Replacement::Finish() {
    // The owner first: a change of owner may clear permission bits.
    if (existed_ && ::fchown(fd_, owner_, group_) != 0) {
        // Another user's file: it keeps this user as its owner, and its group where allowed.
        [[maybe_unused]] const int kept = ::fchown(fd_, static_cast<uid_t>(-1), group_);
    }
    int error = ::fchmod(fd_, mode_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error != 0) Abandon();
    return error;
}

int Replacement::PutInPlace() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Abandon();
        return error;
    }
    temporary_.clear();
    return 0;
}

void Replacement::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace posix

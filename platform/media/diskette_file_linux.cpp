#include "platform/media/diskette_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "posix/read_all.h"
#include "posix/write_all.h"

namespace media {
namespace {

// O_NONBLOCK: a FIFO put at the path between the look and the open does not hang the drive.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// What a look asks for. Not the times: a file system that keeps fine-grained times once they
// have been asked for would then stamp every track written anew.
constexpr unsigned kLookMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE;

// The file at the path (following links, as an open does), or the open file itself.
bool LookUp(const std::string& path, struct statx& st) {
    return ::statx(AT_FDCWD, path.c_str(), 0, kLookMask, &st) == 0;
}
bool LookUp(int fd, struct statx& st) {
    return ::statx(fd, "", AT_EMPTY_PATH, kLookMask, &st) == 0;
}

bool IsRegular(const struct statx& st) { return S_ISREG(st.stx_mode); }

// `copies` copies of `fill` from offset 0 on, many copies to a call.
bool WriteCopies(int fd, std::span<const std::uint8_t> fill, std::size_t copies) {
    const std::uint64_t total = std::uint64_t{fill.size()} * copies;
    std::uint64_t done = 0;
    std::array<iovec, 64> parts{};
    while (done < total) {
        std::size_t within = static_cast<std::size_t>(done % fill.size());
        std::uint64_t batch = 0;
        int count = 0;
        while (count < static_cast<int>(parts.size()) && done + batch < total) {
            const std::size_t bytes = static_cast<std::size_t>(
                std::min<std::uint64_t>(fill.size() - within, total - done - batch));
            parts[static_cast<std::size_t>(count++)] = {
                const_cast<std::uint8_t*>(fill.data() + within), bytes};
            batch += bytes;
            within = 0;
        }
        const ssize_t n = ::pwritev(fd, parts.data(), count, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

DisketteFile::DisketteFile(std::string path, std::function<bool(const FileLook&)> mayOpen)
    : path_(std::move(path)), mayOpen_(std::move(mayOpen)) {}

DisketteFile::~DisketteFile() { Close(); }

std::uint64_t DisketteFile::SizeAtPath() const {
    struct statx st {};
    return LookUp(path_, st) ? st.stx_size : 0;
}

DisketteFile::Identity DisketteFile::IdentityOf(const struct statx& st) {
    return {static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)),
            st.stx_ino,
            st.stx_mode,
            st.stx_uid,
            st.stx_gid,
            st.stx_nlink};
}

const FileLook& DisketteFile::Look(PathCheck check) {
    if (fd_ >= 0) {
        struct statx st {};
        if (LookUp(fd_, st) && st.stx_nlink != 0 && IdentityOf(st) == identity_) {
            look_.size = st.stx_size;
            if (check == PathCheck::kOnChange) return look_;
        }
    }
    LookAtPath();
    return look_;
}

void DisketteFile::LookAtPath() {
    struct statx st {};
    if (!LookUp(path_, st)) {
        Close();
        Found(false, false, 0, {});
        return;
    }
    const Identity found = IdentityOf(st);
    if (fd_ >= 0 && found == identity_) {  // still the file in use
        look_.size = st.stx_size;
        return;
    }
    Close();
    const bool regular = IsRegular(st);
    Found(true, regular, st.stx_size, found);
    if (regular && mayOpen_(look_)) Open(found);
}

// With the access this user has: read and write, else read only (write-protected), else write
// only (reads fail as on a diskette that cannot be read).
bool DisketteFile::Open(const Identity& found) {
    fd_ = ::open(path_.c_str(), O_RDWR | kOpenFlags);
    fdWritable_ = fd_ >= 0;
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | kOpenFlags);
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_WRONLY | kOpenFlags);
        fdWritable_ = fd_ >= 0;
    }
    if (fd_ < 0) return false;
    struct statx st {};
    if (!LookUp(fd_, st) || !IsRegular(st) || IdentityOf(st).device != found.device ||
        st.stx_ino != found.inode) {
        Close();  // changed between the look and the open: the next look finds what it is
        return false;
    }
    // A track read back right after it was written would stamp the access time each time;
    // the file's owner may ask that reads leave it (for anyone else this fails, harmlessly).
    ::fcntl(fd_, F_SETFL, O_NONBLOCK | O_NOATIME);
    identity_ = IdentityOf(st);
    Found(true, true, st.stx_size, identity_);
    return true;
}

void DisketteFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fdWritable_ = false;
}

void DisketteFile::Found(bool exists, bool regular, std::uint64_t size, const Identity& identity) {
    const bool another =
        exists != look_.exists ||
        (exists && (identity.device != identity_.device || identity.inode != identity_.inode));
    if (another) ++look_.insertion;
    identity_ = identity;
    look_.exists = exists;
    look_.regular = regular;
    look_.size = size;
    look_.writeProtected = exists && ((identity.mode & 0222) == 0 || fd_ < 0 || !fdWritable_);
}

bool DisketteFile::Read(std::span<std::uint8_t> data, std::uint64_t offset) {
    return fd_ >= 0 && posix::PreadAll(fd_, data.data(), data.size(), offset).bytes == data.size();
}

bool DisketteFile::Write(std::span<const std::uint8_t> data, std::uint64_t offset) {
    return fd_ >= 0 && posix::PwriteAll(fd_, data.data(), data.size(), offset);
}

bool DisketteFile::Refill(std::span<const std::uint8_t> fill, std::size_t copies) {
    if (fd_ < 0) {
        if (look_.exists) return false;  // a file this user may not open for writing
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0644);
        if (fd_ < 0) return false;
        fdWritable_ = true;
        struct statx st {};
        if (!LookUp(fd_, st) || !IsRegular(st)) {
            Close();
            return false;
        }
        Found(true, true, st.stx_size, IdentityOf(st));
    }
    if (!fdWritable_ || ::ftruncate(fd_, 0) != 0) return false;
    look_.size = 0;
    if (!WriteCopies(fd_, fill, copies)) return false;
    look_.size = std::uint64_t{fill.size()} * copies;
    return true;
}

void DisketteFile::Release() { Close(); }

}  // namespace media

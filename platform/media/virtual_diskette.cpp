// The medium is the file as it is now: a missing or empty file is a blank diskette, a file of
// a standard format's size is a diskette of that format. Any other file (one of another size,
// a folder, a device, a FIFO) is something the user keeps for other purposes: the drive
// refuses it (15 to every operation) and never opens it. The file is write-protected when it
// has no write permission bit (so that this holds for root too) or when this user may not
// write it. Formatting a track in a geometry other than the file's turns the file into a
// diskette of the new geometry, filled with the format byte, whose other tracks stay
// unformatted until they are formatted too.
#include "platform/media/virtual_diskette.h"

#include "platform/media/standard_formats.h"
#include "platform/media/track_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <mutex>
#include <string>
#include <vector>

namespace media {
namespace {

struct FileState {
    bool exists = false;
    bool regular = false;
    std::uint64_t size = 0;
    bool writable = false;
};

FileState StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    const bool writable =
        (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return {true, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size), writable};
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

class VirtualDiskette final : public Drive {
public:
    VirtualDiskette(std::string path, std::optional<DeviceType> driveType)
        : path_(std::move(path)) {
        const DeviceType type = driveType.value_or(DriveTypeForSize(StatFile(path_).size));
        defaults_ = RecommendedParams(type);
    }

    DriveKind Kind() const override { return DriveKind::kDiskette; }
    // The file is opened for each transfer, so that it can be swapped between them like a
    // diskette; like a diskette drive, there is no lock to set.
    Code Open() override { return Usable(); }
    Code Close() override { return code::kOk; }
    Code Lock() override { return Usable(); }
    Code Unlock() override { return code::kOk; }
    Code QueryRemovable(bool& removable) override {
        if (const Code c = Usable()) return c;
        removable = true;
        return code::kOk;
    }
    Code QueryPresence() override {
        std::lock_guard lock(mutex_);
        if (IsRefused(StatFile(path_))) return code::kInvalidDrive;
        return Medium() ? code::kOk : code::kSectorNotFound;
    }

    Code QueryWriteProtected(bool& writeProtected) override {
        std::lock_guard lock(mutex_);
        const FileState file = StatFile(path_);
        if (IsRefused(file)) return code::kInvalidDrive;
        writeProtected = file.exists && !file.writable;
        return code::kOk;
    }

    std::string Refusal() override {
        std::lock_guard lock(mutex_);
        const FileState file = StatFile(path_);
        if (!IsRefused(file)) return {};
        if (!file.regular) return path_ + " is not a regular file: it is not used as a diskette";
        return path_ + " holds " + std::to_string(file.size) +
               " bytes, the size of no diskette image: it is not used as a diskette";
    }

    Code GetDefaultParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(StatFile(path_))) return code::kInvalidDrive;
        out = defaults_;
        return code::kOk;
    }

    Code GetMediumParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(StatFile(path_))) return code::kInvalidDrive;
        if (override_) {
            out = *override_;
            return code::kOk;
        }
        const std::optional<Geometry> medium = Medium();
        if (!medium) return code::kGeneralFailure;
        out = ParamsFor(*medium, defaults_.deviceType);
        return code::kOk;
    }

    Code SetParams(SetCommand command, const DriveParams& params) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(StatFile(path_))) return code::kInvalidDrive;
        switch (command) {
            case SetCommand::kFromMedium:
                override_.reset();
                break;
            case SetCommand::kReplaceDefault:
                defaults_ = params;
                break;
            case SetCommand::kReplaceMedium:
                override_ = params;
                break;
        }
        return code::kOk;
    }

    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        std::lock_guard lock(mutex_);
        const FileState file = StatFile(path_);
        if (IsRefused(file)) return code::kInvalidDrive;
        if (file.exists && !file.writable) return code::kWriteProtect;
        if (sectors.empty() || sectors.front().sizeCode > 3) return code::kGeneralFailure;
        const std::uint8_t sizeCode = sectors.front().sizeCode;
        std::bitset<256> seen;  // sector numbers are bytes
        for (const SectorId& id : sectors) {
            // A raw image can only hold tracks whose sectors are 1..n of one size.
            if (id.sizeCode != sizeCode || id.sector == 0 || id.sector > sectors.size() ||
                seen[id.sector]) {
                return code::kGeneralFailure;
            }
            seen[id.sector] = true;
        }
        const DriveParams& set = override_ ? *override_ : defaults_;
        const Geometry target{static_cast<std::uint16_t>(128u << sizeCode),
                              static_cast<std::uint16_t>(sectors.size()), set.bpb.heads,
                              set.cylinders};
        if (target.heads == 0 || target.cylinders == 0) return code::kGeneralFailure;
        if (cylinder >= target.cylinders || head >= target.heads) return code::kSectorNotFound;

        const std::optional<Geometry> medium = Medium();
        if (!medium || !(*medium == target)) {
            if (!Reformat(target)) return code::kGeneralFailure;
        }
        Fd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) return code::kGeneralFailure;
        const std::vector<std::uint8_t>& fill = FillOf(target.TrackBytes());
        if (!WriteAll(fd.get(), fill.data(), fill.size(), TrackOffset(target, cylinder, head))) {
            return code::kGeneralFailure;
        }
        if (!formatted_.empty()) formatted_[TrackIndex(target, cylinder, head)] = true;
        return code::kOk;
    }

    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        const FileState file = StatFile(path_);
        if (IsRefused(file)) return code::kInvalidDrive;
        if (file.exists && !file.writable) return code::kWriteProtect;
        Geometry medium;
        std::size_t bytes = 0;
        off_t offset = 0;
        if (const Code c = Locate(cylinder, head, firstSector, count, medium, bytes, offset)) {
            return c;
        }
        if (data.size() < bytes) return code::kBadLength;
        Fd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) return code::kGeneralFailure;
        return WriteAll(fd.get(), data.data(), bytes, offset) ? code::kOk : code::kGeneralFailure;
    }

    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(StatFile(path_))) return code::kInvalidDrive;
        Geometry medium;
        std::size_t bytes = 0;
        off_t offset = 0;
        if (const Code c = Locate(cylinder, head, firstSector, count, medium, bytes, offset)) {
            return c;
        }
        if (data.size() < bytes) return code::kBadLength;
        Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) return code::kReadFault;
        return ReadAll(fd.get(), data.data(), bytes, offset) ? code::kOk : code::kReadFault;
    }

private:
    // A file that exists and is neither empty nor a diskette image of a size we know (nor
    // the diskette this drive formatted it into) is not ours to write.
    bool IsRefused(const FileState& file) const {
        if (!file.exists) return false;
        if (!file.regular) return true;
        if (file.size == 0 || FormatBySize(file.size) != nullptr) return false;
        return formatted_.empty() || file.size != reformatted_.TotalBytes();
    }

    Code Usable() {
        std::lock_guard lock(mutex_);
        return IsRefused(StatFile(path_)) ? code::kInvalidDrive : code::kOk;
    }

    static std::size_t TrackIndex(const Geometry& g, std::uint16_t cylinder, std::uint16_t head) {
        return std::size_t{cylinder} * g.heads + head;
    }
    static off_t TrackOffset(const Geometry& g, std::uint16_t cylinder, std::uint16_t head) {
        return static_cast<off_t>(TrackIndex(g, cylinder, head) * g.TrackBytes());
    }

    // The geometry of the medium now in the file, or none for a blank diskette.
    std::optional<Geometry> Medium() {
        const FileState file = StatFile(path_);
        if (!formatted_.empty()) {
            if (file.exists && file.size == reformatted_.TotalBytes()) return reformatted_;
            formatted_.clear();  // the file was replaced behind our back
        }
        if (const StandardFormat* f = FormatBySize(file.size)) return f->geometry;
        return std::nullopt;
    }

    // Where a transfer goes on the medium now in the file.
    Code Locate(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                std::uint16_t count, Geometry& medium, std::size_t& bytes, off_t& offset) {
        const std::optional<Geometry> m = Medium();
        if (!m) return code::kSectorNotFound;
        medium = *m;
        const std::uint16_t bps = override_ ? override_->bpb.bytesPerSector : medium.bytesPerSector;
        TrackSpan span;
        if (const Code c = LocateTrack(medium, bps, cylinder, head, firstSector, count, span)) {
            return c;
        }
        if (!formatted_.empty() && !formatted_[TrackIndex(medium, cylinder, head)]) {
            return code::kSectorNotFound;
        }
        bytes = span.bytes;
        offset = static_cast<off_t>(span.offset);
        return code::kOk;
    }

    // A formatted track's bytes, kept between tracks so that formatting one
    // allocates nothing.
    const std::vector<std::uint8_t>& FillOf(std::size_t trackBytes) {
        if (fill_.size() != trackBytes) fill_.assign(trackBytes, kFormatFill);
        return fill_;
    }

    // A new format on the whole file: every track unformatted until formatted.
    bool Reformat(const Geometry& target) {
        Fd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.get() < 0) return false;
        const std::vector<std::uint8_t>& fill = FillOf(target.TrackBytes());
        const std::size_t tracks = std::size_t{target.cylinders} * target.heads;
        for (std::size_t t = 0; t < tracks; ++t) {
            if (!WriteAll(fd.get(), fill.data(), fill.size(),
                          static_cast<off_t>(t * fill.size()))) {
                return false;
            }
        }
        reformatted_ = target;
        formatted_.assign(tracks, false);
        return true;
    }

    std::string path_;
    std::mutex mutex_;
    DriveParams defaults_;
    std::optional<DriveParams> override_;
    Geometry reformatted_;
    std::vector<bool> formatted_;  // per track after a reformat; empty: all tracks formatted
    std::vector<std::uint8_t> fill_;
};

}  // namespace

std::unique_ptr<Drive> CreateVirtualDiskette(const std::string& path,
                                             std::optional<DeviceType> driveType) {
    return std::make_unique<VirtualDiskette>(path, driveType);
}

}  // namespace media

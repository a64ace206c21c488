// The medium is the file as it is now: a missing or empty file is a blank diskette, a file of
// a standard format's size is a diskette of that format. The file is opened when the drive
// first finds it and stays open while it is in use; a file changed, removed or replaced is
// noticed as a drive notices a new diskette (diskette_file.h). Any other file (one of another
// size, a folder, a device, a FIFO) is something the user keeps for other purposes: the drive
// refuses it (15 to every operation) and never opens it. The file is write-protected when it
// has no write permission bit (so that this holds for root too) or when this user may not
// write it. Formatting a track in a geometry other than the file's turns the file into a
// diskette of the new geometry, filled with the format byte, whose other tracks stay
// unformatted until they are formatted too.
#include "platform/media/virtual_diskette.h"

#include "platform/media/diskette_file.h"
#include "platform/media/params_state.h"
#include "platform/media/standard_formats.h"
#include "platform/media/track_location.h"

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

namespace media {
namespace {

// A file of a standard size stands in for a diskette in the drive its format is made in,
// except that double-density diskettes sit in a 1.44M drive, as they do in today's machines;
// a blank file stands in for a diskette in a 1.44M drive.
DeviceType DriveTypeOfFile(std::uint64_t bytes) {
    const StandardFormat* format = FormatBySize(bytes);
    if (format == nullptr) return DeviceType::k1440K;
    const DeviceType madeIn = DeviceTypeFor(format->geometry);
    return madeIn == DeviceType::k720K ? DeviceType::k1440K : madeIn;
}

class VirtualDiskette final : public Drive {
public:
    VirtualDiskette(std::string path, std::optional<DeviceType> driveType)
        : file_(std::move(path), [this](const FileLook& found) { return !IsRefused(found); }) {
        const DeviceType type = driveType.value_or(DriveTypeOfFile(file_.SizeAtPath()));
        recommended_ = RecommendedParams(type);
    }

    DriveKind Kind() const override { return DriveKind::kDiskette; }
    // Like a diskette drive, there is no lock to set. Closing lets the file go; the next
    // operation opens it again from its path.
    Code Open() override { return Usable(); }
    Code Close() override {
        std::lock_guard lock(mutex_);
        file_.Release();
        return code::kOk;
    }
    Code Lock() override { return Usable(); }
    Code Unlock() override { return code::kOk; }
    Code QueryRemovable(bool& removable) override {
        if (const Code c = Usable()) return c;
        removable = true;
        return code::kOk;
    }
    Code QueryPresence() override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kAlways);
        if (IsRefused(file)) return code::kInvalidDrive;
        return Medium(file) ? code::kOk : code::kSectorNotFound;
    }

    Code QueryWriteProtected(bool& writeProtected) override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kAlways);
        if (IsRefused(file)) return code::kInvalidDrive;
        writeProtected = file.writeProtected;
        return code::kOk;
    }

    std::string Refusal() override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kAlways);
        if (!IsRefused(file)) return {};
        const std::string& path = file_.Path();
        if (!file.regular) return path + " is not a regular file: it is not used as a diskette";
        return path + " holds " + std::to_string(file.size) +
               " bytes, the size of no diskette image: it is not used as a diskette";
    }

    Code GetDefaultParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(file_.Look(PathCheck::kAlways))) return code::kInvalidDrive;
        out = Defaults();
        return code::kOk;
    }

    Code GetMediumParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kAlways);
        if (IsRefused(file)) return code::kInvalidDrive;
        if (params_.SetMedium()) {
            out = *params_.SetMedium();
            return code::kOk;
        }
        const std::optional<Geometry> medium = Medium(file);
        if (!medium) return code::kGeneralFailure;
        out = ParamsFor(*medium, Defaults().deviceType);
        return code::kOk;
    }

    Code SetParams(SetCommand command, const DriveParams& params) override {
        std::lock_guard lock(mutex_);
        if (IsRefused(file_.Look(PathCheck::kOnChange))) return code::kInvalidDrive;
        params_.Set(command, params);
        return code::kOk;
    }

    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kOnChange);
        if (IsRefused(file)) return code::kInvalidDrive;
        if (file.writeProtected) return code::kWriteProtect;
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
        const DriveParams set = params_.ForFormat([this] { return recommended_; });
        const Geometry target{static_cast<std::uint16_t>(128u << sizeCode),
                              static_cast<std::uint16_t>(sectors.size()), set.bpb.heads,
                              set.cylinders};
        if (target.heads == 0 || target.cylinders == 0) return code::kGeneralFailure;
        if (cylinder >= target.cylinders || head >= target.heads) return code::kSectorNotFound;

        const std::optional<Geometry> medium = Medium(file);
        const std::size_t track = TrackIndex(target, cylinder, head);
        if (!medium || !(*medium == target)) {
            // The new format fills the whole file, this track with the rest.
            if (!Reformat(target)) return code::kGeneralFailure;
        } else if (formatted_.empty() || formatted_[track]) {
            // A track still unformatted since the new format holds its fill already: nothing
            // is written to such a track.
            if (!file_.Write(FillOf(target.TrackBytes()), TrackOffset(target, cylinder, head))) {
                return code::kGeneralFailure;
            }
        }
        if (!formatted_.empty()) formatted_[track] = true;
        return code::kOk;
    }

    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kOnChange);
        if (IsRefused(file)) return code::kInvalidDrive;
        if (file.writeProtected) return code::kWriteProtect;
        TrackSpan span;
        if (const Code c = Locate(file, cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        return file_.Write(data.first(span.bytes), span.offset) ? code::kOk : code::kGeneralFailure;
    }

    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        const FileLook file = file_.Look(PathCheck::kOnChange);
        if (IsRefused(file)) return code::kInvalidDrive;
        TrackSpan span;
        if (const Code c = Locate(file, cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        return file_.Read(data.first(span.bytes), span.offset) ? code::kOk : code::kReadFault;
    }

private:
    // A file that exists and is neither empty nor a diskette image of a size we know (nor
    // the diskette this drive formatted it into) is not ours to write.
    bool IsRefused(const FileLook& file) const {
        if (!file.exists) return false;
        if (!file.regular) return true;
        if (file.size == 0 || FormatBySize(file.size) != nullptr) return false;
        return !HoldsOwnFormat(file);
    }

    // Whether the file is the one this drive reformatted, still of that format's size.
    bool HoldsOwnFormat(const FileLook& file) const {
        return !formatted_.empty() && file.exists && file.insertion == reformattedFile_ &&
               file.size == reformatted_.TotalBytes();
    }

    DriveParams Defaults() const {
        return params_.Defaults([this] { return recommended_; });
    }

    Code Usable() {
        std::lock_guard lock(mutex_);
        return IsRefused(file_.Look(PathCheck::kAlways)) ? code::kInvalidDrive : code::kOk;
    }

    static std::size_t TrackIndex(const Geometry& g, std::uint16_t cylinder, std::uint16_t head) {
        return std::size_t{cylinder} * g.heads + head;
    }
    static std::uint64_t TrackOffset(const Geometry& g, std::uint16_t cylinder,
                                     std::uint16_t head) {
        return std::uint64_t{TrackIndex(g, cylinder, head)} * g.TrackBytes();
    }

    // The geometry of the medium now in the file, or none for a blank diskette.
    std::optional<Geometry> Medium(const FileLook& file) {
        if (!formatted_.empty()) {
            if (HoldsOwnFormat(file)) return reformatted_;
            formatted_.clear();  // another file, or this one rewritten behind our back
        }
        if (const StandardFormat* f = FormatBySize(file.size)) return f->geometry;
        return std::nullopt;
    }

    // Where a transfer goes on the medium now in the file.
    Code Locate(const FileLook& file, std::uint16_t cylinder, std::uint16_t head,
                std::uint16_t firstSector, std::uint16_t count, TrackSpan& span) {
        const std::optional<Geometry> medium = Medium(file);
        if (!medium) return code::kSectorNotFound;
        const std::uint16_t bps = params_.BytesPerSector(*medium);
        if (const Code c = LocateTrack(*medium, bps, cylinder, head, firstSector, count, span)) {
            return c;
        }
        if (!formatted_.empty() && !formatted_[TrackIndex(*medium, cylinder, head)]) {
            return code::kSectorNotFound;
        }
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
        const std::size_t tracks = std::size_t{target.cylinders} * target.heads;
        if (!file_.Refill(FillOf(target.TrackBytes()), tracks)) return false;
        reformatted_ = target;
        reformattedFile_ = file_.Last().insertion;
        formatted_.assign(tracks, false);
        return true;
    }

    std::mutex mutex_;
    DriveParams recommended_;  // the drive's own, from its type
    ParamsState params_;
    Geometry reformatted_;
    std::uint64_t reformattedFile_ = 0;  // the file it was formatted in (FileLook::insertion)
    std::vector<bool> formatted_;        // per track after a reformat; empty: all tracks formatted
    std::vector<std::uint8_t> fill_;
    DisketteFile file_;  // last: its check of a file found reads the members above
};

}  // namespace

std::unique_ptr<Drive> CreateVirtualDiskette(const std::string& path,
                                             std::optional<DeviceType> driveType) {
    return std::make_unique<VirtualDiskette>(path, driveType);
}

}  // namespace media

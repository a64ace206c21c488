// Diskettes on a plain block device (USB floppy drives, /dev/sdX) or a file named as a device.
//
// The medium's geometry comes from its capacity. Tracks go whole with pread/pwrite (O_DIRECT
// where the node allows it). Write protection: EROFS at open or BLKROGET. No medium: ENOMEDIUM,
// or TEST UNIT READY's sense. A UFI drive formats one track with FORMAT UNIT when READ FORMAT
// CAPACITIES lists the format; a disk that cannot format rewrites the track with the format
// fill when the medium already has the format, answers 21 (not ready) when there is no medium
// and 50 (not supported) otherwise.
//
// A diskette taken out or changed while in use: the first command after the change fails
// (EIO), and the kernel counts the new medium in the disk's sequence number (BLKGETDISKSEQ)
// when the node is opened again. The number is taken when the first transfer succeeds and
// compared before every later operation; when it differs, every operation answers 21 (not
// ready) until the drive is closed and opened again, so that a restore never goes on writing
// onto another diskette. Without the number (older kernels) a diskette in use gets no retry.
//
// A block device is claimed (device_claim.h): a mounted one is refused, and it is opened O_EXCL.
#include "platform/media/aligned_buffer.h"
#include "platform/media/device_claim.h"
#include "platform/media/device_drive.h"
#include "platform/media/drive.h"
#include "platform/media/medium_change_latch.h"
#include "platform/media/params_state.h"
#include "platform/media/standard_formats.h"
#include "platform/media/track_location.h"
#include "platform/media/ufi_commands.h"
#include "platform/media/virtual_diskette.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace media {
namespace {

// One UFI command through SG_IO. transport is false when the node does not take SG_IO.
Code SgCommand(int fd, const UfiCdb& cdb, int direction, void* data, unsigned length,
               bool& transport) {
    std::uint8_t cmd[12];
    std::copy(cdb.begin(), cdb.end(), cmd);
    std::uint8_t sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof cmd;
    io.cmdp = cmd;
    io.dxfer_direction = direction;
    io.dxferp = data;
    io.dxfer_len = length;
    io.sbp = sense;
    io.mx_sb_len = sizeof sense;
    io.timeout = 30000;  // formatting a track on a slow drive
    transport = ::ioctl(fd, SG_IO, &io) == 0;
    if (!transport) return code::kNotSupported;
    if ((io.info & SG_INFO_OK_MASK) == SG_INFO_OK) return code::kOk;
    if (io.sb_len_wr >= 14) return SenseCode(sense[2], sense[12], sense[13]);
    return code::kGeneralFailure;
}

class BlockDiskette final : public Drive {
public:
    BlockDiskette(std::string path, std::optional<DeviceType> type)
        : path_(std::move(path)), type_(type.value_or(DeviceType::k1440K)) {}
    ~BlockDiskette() override { CloseFd(); }

    DriveKind Kind() const override { return DriveKind::kDiskette; }
    Code Open() override {
        std::lock_guard lock(mutex_);
        return EnsureOpen();
    }
    Code Close() override {
        std::lock_guard lock(mutex_);
        CloseFd();
        latch_.Forget();
        return code::kOk;
    }
    Code Lock() override { return Open(); }
    Code Unlock() override { return Open(); }
    Code QueryRemovable(bool& removable) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        removable = true;
        return code::kOk;
    }
    Code QueryPresence() override {
        std::lock_guard lock(mutex_);
        Geometry g;
        const Code c = Medium(g);
        return c == code::kGeneralFailure ? code::kSectorNotFound : c;
    }
    Code QueryWriteProtected(bool& writeProtected) override {
        std::lock_guard lock(mutex_);
        Geometry g;
        if (const Code c = Medium(g);
            c == code::kNotReady || c == code::kInvalidDrive || c == code::kAccessDenied)
            return c;
        writeProtected = !writable_;
        return code::kOk;
    }
    std::string Refusal() override {
        std::lock_guard lock(mutex_);
        return refusal_;
    }
    Code GetDefaultParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        out = params_.Defaults([this] { return RecommendedParams(type_); });
        return code::kOk;
    }
    Code GetMediumParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (params_.SetMedium()) {
            if (const Code c = EnsureOpen()) return c;
            out = *params_.SetMedium();
            return code::kOk;
        }
        Geometry g;
        if (const Code c = Medium(g)) return c;
        out = ParamsFor(g, type_);
        return code::kOk;
    }
    Code SetParams(SetCommand command, const DriveParams& params) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        params_.Set(command, params);
        return code::kOk;
    }

    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        if (!writable_) return code::kWriteProtect;
        if (sectors.empty() || sectors.front().sizeCode > 3) return code::kGeneralFailure;
        const DriveParams set = params_.ForFormat([this] { return RecommendedParams(type_); });
        const Geometry g{static_cast<std::uint16_t>(128u << sectors.front().sizeCode),
                         static_cast<std::uint16_t>(sectors.size()), set.bpb.heads, set.cylinders};
        if (cylinder >= g.cylinders || head >= g.heads) return code::kSectorNotFound;
        const std::uint32_t blocks = static_cast<std::uint32_t>(g.TotalBytes() / g.bytesPerSector);
        if (UfiCanFormat(blocks, g.bytesPerSector)) {
            const auto list =
                FormatUnitParameters(static_cast<std::uint8_t>(head), blocks, g.bytesPerSector);
            std::uint8_t data[12];
            std::copy(list.begin(), list.end(), data);
            bool transport = false;
            const Code c = SgCommand(fd_, FormatUnitCdb(static_cast<std::uint8_t>(cylinder)),
                                     SG_DXFER_TO_DEV, data, sizeof data, transport);
            // The capacity changes with the format; the kernel reads it again on open. The
            // medium is still ours, whatever the kernel counts for the new capacity.
            if (c == code::kOk) {
                CloseFd();
                if (EnsureOpen() == code::kOk && latch_.InUse()) latch_.Renew(DiskSequence());
            }
            return c;
        }
        // An empty drive is not ready, whatever it could format.
        Geometry medium;
        const Code present = Medium(medium, false);
        if (present == code::kNotReady) return present;
        if (present != code::kOk || !(medium == g)) return code::kNotSupported;
        TrackSpan span;
        if (const Code c =
                LocateTrack(g, g.bytesPerSector, cylinder, head, 1, g.sectorsPerTrack, span)) {
            return c;
        }
        std::uint8_t* buffer = buffer_.Get(span.bytes);
        if (buffer == nullptr) return code::kNotEnoughMemory;
        std::fill(buffer, buffer + span.bytes, kFormatFill);
        return Transfer(true, span, buffer, nullptr);
    }

    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        if (!writable_) return code::kWriteProtect;
        TrackSpan span;
        if (const Code c = Place(cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        std::uint8_t* buffer = buffer_.Get(span.bytes);
        if (buffer == nullptr) return code::kNotEnoughMemory;
        std::copy(data.begin(), data.begin() + span.bytes, buffer);
        return Transfer(true, span, buffer, nullptr);
    }

    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        TrackSpan span;
        if (const Code c = Place(cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        std::uint8_t* buffer = buffer_.Get(span.bytes);
        if (buffer == nullptr) return code::kNotEnoughMemory;
        return Transfer(false, span, buffer, data.data());
    }

private:
    void CloseFd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        writable_ = false;
    }

    // The kernel's count of the media the disk has seen; none for a file or an older kernel.
    std::optional<std::uint64_t> DiskSequence() {
        std::uint64_t sequence = 0;
        if (isFile_ || fd_ < 0 || ::ioctl(fd_, BLKGETDISKSEQ, &sequence) != 0) return std::nullopt;
        return sequence;
    }

    // True once the diskette in use was taken out or changed.
    bool DiskChanged() {
        return latch_.Changed([this](std::uint64_t sequence) {
            const std::optional<std::uint64_t> now = DiskSequence();
            return now && *now != sequence;
        });
    }

    int OpenNode(int access) {
        int fd = OpenClaimed(path_, access | O_NONBLOCK | O_DIRECT | O_CLOEXEC);
        if (fd < 0 && errno == EINVAL) fd = OpenClaimed(path_, access | O_NONBLOCK | O_CLOEXEC);
        return fd;
    }

    Code EnsureOpen() {
        if (fd_ >= 0) return code::kOk;
        refusal_ = MountRefusal(path_);
        if (!refusal_.empty()) return code::kInvalidDrive;
        fd_ = OpenNode(O_RDWR);
        writable_ = fd_ >= 0;
        if (fd_ < 0 && (errno == EROFS || errno == EACCES)) {
            const int why = errno;
            fd_ = OpenNode(O_RDONLY);
            if (fd_ < 0) errno = why;
        }
        if (fd_ < 0) {
            if (const std::optional<OpenRefusal> refused = RefusalForOpenError(path_, errno)) {
                refusal_ = refused->line;
                return refused->code;
            }
            switch (errno) {
                case ENOENT:
                    return code::kInvalidDrive;
                case ENOMEDIUM:
                case ENXIO:
                    return code::kNotReady;
                default:
                    return code::kGeneralFailure;
            }
        }
        struct stat st {};
        ::fstat(fd_, &st);
        isFile_ = S_ISREG(st.st_mode);
        int readOnly = 0;
        if (isFile_) {
            // A file stands for a diskette: without write permission bits it is protected.
            if ((st.st_mode & 0222) == 0) writable_ = false;
        } else if (::ioctl(fd_, BLKROGET, &readOnly) == 0 && readOnly != 0) {
            writable_ = false;
        }
        return code::kOk;
    }

    // The medium's geometry from its capacity: 21 no medium, 31 no standard format on it.
    // With refresh, the node is opened again: the kernel reads a new medium's capacity then.
    Code Medium(Geometry& out, bool refresh = true) {
        if (refresh) CloseFd();
        if (const Code c = EnsureOpen()) return c;
        if (DiskChanged()) return code::kNotReady;
        std::uint64_t bytes = 0;
        if (isFile_) {
            struct stat st {};
            ::fstat(fd_, &st);
            bytes = static_cast<std::uint64_t>(st.st_size);
        } else if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) {
            bytes = 0;
        }
        if (bytes == 0 && !isFile_) {
            bool transport = false;
            const Code c = SgCommand(fd_, TestUnitReadyCdb(), SG_DXFER_NONE, nullptr, 0, transport);
            return c == code::kOk || !transport ? code::kGeneralFailure : c;
        }
        const StandardFormat* f = FormatBySize(bytes);
        if (f == nullptr) return code::kGeneralFailure;
        out = f->geometry;
        return code::kOk;
    }

    Code Place(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
               std::uint16_t count, TrackSpan& span) {
        Geometry medium;
        if (const Code c = Medium(medium, false)) {
            return c == code::kNotReady ? c : code::kSectorNotFound;
        }
        return LocateTrack(medium, params_.BytesPerSector(medium), cylinder, head, firstSector,
                           count, span);
    }

    bool UfiCanFormat(std::uint32_t blocks, std::uint32_t blockLength) {
        if (isFile_) return false;
        std::uint8_t answer[252] = {};
        bool transport = false;
        if (SgCommand(fd_, ReadFormatCapacitiesCdb(sizeof answer), SG_DXFER_FROM_DEV, answer,
                      sizeof answer, transport) != code::kOk) {
            return false;
        }
        const auto caps = ParseFormatCapacities(answer);
        if (!caps) return false;
        const FormatCapacity wanted{blocks, blockLength};
        return std::find(caps->formattable.begin(), caps->formattable.end(), wanted) !=
               caps->formattable.end();
    }

    Code ErrorCode(bool write, int err) {
        switch (err) {
            case EROFS:
                return code::kWriteProtect;
            case ENOMEDIUM:
                return code::kNotReady;
            case EIO: {
                bool transport = false;
                const Code c = fd_ >= 0 ? SgCommand(fd_, TestUnitReadyCdb(), SG_DXFER_NONE, nullptr,
                                                    0, transport)
                                        : code::kNotReady;
                if (transport && c != code::kOk) return c;
                return write ? code::kGeneralFailure : code::kReadFault;
            }
            default:
                return code::kGeneralFailure;
        }
    }

    // One whole transfer through the aligned buffer; once more after reopening on EIO (the
    // first I/O after a medium change), unless the reopened drive shows another diskette.
    Code Transfer(bool write, const TrackSpan& span, std::uint8_t* buffer, std::uint8_t* out) {
        int err = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0) {
                if (latch_.Blind()) break;  // no way to tell it is the same diskette
                CloseFd();
                if (const Code c = EnsureOpen()) return c;
            }
            if (DiskChanged()) return code::kNotReady;
            if (write && !writable_) return code::kWriteProtect;
            const auto offset = static_cast<off_t>(span.offset);
            const ssize_t n = write ? ::pwrite(fd_, buffer, span.bytes, offset)
                                    : ::pread(fd_, buffer, span.bytes, offset);
            if (n == static_cast<ssize_t>(span.bytes)) {
                if (out != nullptr) std::copy(buffer, buffer + span.bytes, out);
                if (!latch_.InUse()) latch_.Remember(DiskSequence());
                return code::kOk;
            }
            err = n < 0 ? errno : EIO;
            if (err != EIO) break;
        }
        return ErrorCode(write, err);
    }

    std::string path_;
    std::string refusal_;  // why the latest open was refused
    DeviceType type_;
    std::mutex mutex_;
    int fd_ = -1;
    bool writable_ = false;
    bool isFile_ = false;
    MediumChangeLatch latch_;  // marked by the kernel's medium number
    ParamsState params_;
    AlignedBuffer buffer_;
};

}  // namespace

std::unique_ptr<Drive> CreateBlockDiskette(const std::string& path,
                                           std::optional<DeviceType> driveType) {
    return std::make_unique<BlockDiskette>(path, driveType);
}

}  // namespace media

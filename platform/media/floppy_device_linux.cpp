// Legacy floppy drives (/dev/fd0, /dev/fd1) through the kernel's floppy driver.
//
// The node is opened with O_NONBLOCK so that the driver does not probe the diskette (a probing
// open fails alike for "no diskette" and "unformatted"), and with O_DIRECT so that a failing
// write fails at once instead of at fsync. Tracks go whole with pread/pwrite at their raw
// offset; FDFLUSH before a read drops the driver's own track buffer. The geometry that the OS
// layer sets is handed to the driver (FDSETPRM for the medium, FDDEFPRM for the drive's
// defaults, FDCLRPRM to go back to detecting the medium).
//
// A diskette taken out or changed while the drive is in use shows only in the driver's
// "disk changed" flag, and the next FDFLUSH clears it. The flag is therefore read before
// every flush once a transfer has succeeded; when it is set, every later operation answers
// 21 (not ready) until the drive is opened again, so that a restore never goes on writing
// onto another diskette.
//
// A geometry given to the driver outlives the process: an FDDEFPRM one even holds across
// diskette changes, so that the next diskette of another format would read as unformatted.
// Whatever the OS layer sent, the drive is therefore handed back detecting formats again
// (FDCLRPRM) when it is closed, when the drive object goes, and when the process exits.
#include "platform/media/aligned_buffer.h"
#include "platform/media/device_claim.h"
#include "platform/media/device_drive.h"
#include "platform/media/drive.h"
#include "platform/media/floppy_rules.h"
#include "platform/media/medium_change_latch.h"
#include "platform/media/params_state.h"
#include "platform/media/standard_formats.h"
#include "platform/media/track_location.h"
#include "posix/unique_fd.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace media {
namespace {

class FloppyDevice;

// The floppy drives of this process, for the hand-back at exit. Never destroyed: the exit
// handler runs after static destructors may have begun.
std::mutex& LiveMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<FloppyDevice*>& LiveDevices() {
    static auto* devices = new std::set<FloppyDevice*>;
    return *devices;
}
void HandBackAllAtExit();

floppy_struct ToDriver(const FloppyFormat& f) {
    floppy_struct s{};
    s.size = f.size;
    s.sect = f.sect;
    s.head = f.head;
    s.track = f.track;
    s.stretch = f.stretch;
    s.gap = f.gap;
    s.rate = f.rate;
    s.spec1 = f.spec1;
    s.fmt_gap = f.fmtGap;
    return s;
}

FloppyFormat FromDriver(const floppy_struct& s) {
    return {s.size, s.sect, s.head, s.track, s.stretch, s.gap, s.rate, s.spec1, s.fmt_gap};
}

class FloppyDevice final : public Drive {
public:
    FloppyDevice(std::string path, std::optional<DeviceType> type)
        : path_(std::move(path)), typeFlag_(type) {
        static const bool registered = std::atexit(HandBackAllAtExit) == 0;
        (void)registered;
        std::lock_guard live(LiveMutex());
        LiveDevices().insert(this);
    }
    ~FloppyDevice() override {
        {
            std::lock_guard live(LiveMutex());
            LiveDevices().erase(this);
        }
        std::lock_guard lock(mutex_);
        HandBack();
        CloseFd();
    }

    // At exit the drive may be in use by another thread; it is not waited for long.
    void HandBackAtExit() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (mutex_.try_lock()) {
                HandBack();
                mutex_.unlock();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    DriveKind Kind() const override { return DriveKind::kDiskette; }

    Code Open() override {
        std::lock_guard lock(mutex_);
        return EnsureOpen();
    }
    Code Close() override {
        std::lock_guard lock(mutex_);
        HandBack();
        CloseFd();
        return code::kOk;
    }
    Code Lock() override {
        std::lock_guard lock(mutex_);
        return EnsureOpen();  // a diskette drive has no lock; a one-drive PC answers success
    }
    Code Unlock() override { return Lock(); }
    Code QueryRemovable(bool& removable) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        removable = true;
        return code::kOk;
    }
    Code QueryPresence() override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureSameDiskette()) return c;
        const Code state = ClassifyProbe(Probe());
        return state == code::kGeneralFailure ? code::kSectorNotFound
               : state == code::kNotReady     ? code::kNotReady
                                              : code::kOk;
    }

    // The driver's writable flag is known once sector 0 has been read (the probe).
    Code QueryWriteProtected(bool& writeProtected) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureSameDiskette()) return c;
        const Code state = ClassifyProbe(Probe());
        if (state == code::kNotReady) return state;
        writeProtected = state == code::kWriteProtect || !writable_;
        return code::kOk;
    }

    std::string Refusal() override {
        std::lock_guard lock(mutex_);
        return refusal_;
    }

    Code GetDefaultParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        out = params_.Defaults([this] { return RecommendedParams(DriveType()); });
        return code::kOk;
    }

    Code GetMediumParams(DriveParams& out) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureSameDiskette()) return c;
        if (params_.SetMedium()) {
            out = *params_.SetMedium();
            return code::kOk;
        }
        const DriveProbe probe = Probe();
        if (!probe.readOk) return ClassifyProbe(probe);
        floppy_struct s{};
        if (::ioctl(fd_, FDGETPRM, &s) != 0) return code::kGeneralFailure;
        out = ParamsFor(GeometryOf(FromDriver(s)), DriveType());
        return code::kOk;
    }

    Code SetParams(SetCommand command, const DriveParams& params) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureOpen()) return c;
        params_.Set(command, params);
        // The driver is told too: it keeps the geometry for the medium or the drive.
        switch (command) {
            case SetCommand::kFromMedium:
                applied_.reset();
                if (writable_ && ::ioctl(fd_, FDCLRPRM) != 0) return IoctlCode();
                if (writable_) driverSet_ = false;
                return code::kOk;
            case SetCommand::kReplaceDefault:
                return Apply(FDDEFPRM, params.geometry());
            case SetCommand::kReplaceMedium:
                return Apply(FDSETPRM, params.geometry());
        }
        return code::kGeneralFailure;
    }

    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureWritable()) return c;
        if (sectors.empty() || sectors.front().sizeCode > 3) return code::kGeneralFailure;
        const DriveParams set =
            params_.ForFormat([this] { return RecommendedParams(DriveType()); });
        const Geometry g{static_cast<std::uint16_t>(128u << sectors.front().sizeCode),
                         static_cast<std::uint16_t>(sectors.size()), set.bpb.heads, set.cylinders};
        if (!applied_ || !(*applied_ == g)) {
            if (const Code c = Apply(FDSETPRM, g)) return c;
        }
        // The driver writes sector ids 1..n itself and fills the sectors with 0xF6.
        if (const Code c =
                Retrying(FloppyStep::kFormatBegin, [&] { return ::ioctl(fd_, FDFMTBEG); })) {
            return c;
        }
        format_descr descr{0, head, cylinder};
        const int rc = ::ioctl(fd_, FDFMTTRK, &descr);
        const int err = errno;
        ::ioctl(fd_, FDFMTEND);
        if (rc != 0) return FloppyErrorCode(FloppyStep::kFormatTrack, err, Probe());
        // Verify: read the new track back from the diskette.
        TrackSpan span;
        if (const Code c =
                LocateTrack(g, g.bytesPerSector, cylinder, head, 1, g.sectorsPerTrack, span)) {
            return c;
        }
        return Transfer(FloppyStep::kRead, span, nullptr, nullptr);
    }

    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureWritable()) return c;
        TrackSpan span;
        if (const Code c = Place(cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        return Transfer(FloppyStep::kWrite, span, data.data(), nullptr);
    }

    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        if (const Code c = EnsureSameDiskette()) return c;
        TrackSpan span;
        if (const Code c = Place(cylinder, head, firstSector, count, span)) return c;
        if (data.size() < span.bytes) return code::kBadLength;
        return Transfer(FloppyStep::kRead, span, nullptr, data.data());
    }

private:
    DeviceType DriveType() {
        if (typeFlag_) return *typeFlag_;
        floppy_drive_params p{};
        if (fd_ >= 0 && ::ioctl(fd_, FDGETDRVPRM, &p) == 0) return DeviceTypeFromCmos(p.cmos);
        return DeviceType::k1440K;
    }

    void CloseFd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        writable_ = false;
        latch_.Forget();
    }

    // True once the diskette in use was changed; read before anything that flushes.
    bool DiskChanged() {
        return latch_.Changed([this](std::uint64_t generation) {
            // The driver's own state, as its last request left it: polling the
            // drive here, with the diskette just pulled, was seen to leave the
            // next transfer hanging in the driver. The driver may also take note
            // of a change by itself and count it in its generation, without the
            // flag staying set.
            floppy_drive_struct state{};
            return fd_ >= 0 && ::ioctl(fd_, FDGETDRVSTAT, &state) == 0 &&
                   ((state.flags & FD_DISK_CHANGED) != 0 ||
                    static_cast<std::uint64_t>(state.generation) != generation);
        });
    }

    // The first transfer on a diskette: from now on a change is noticed.
    void RememberDiskette() {
        floppy_drive_struct state{};
        if (::ioctl(fd_, FDGETDRVSTAT, &state) != 0) return;
        latch_.Remember(static_cast<std::uint64_t>(state.generation));
    }

    // The medium operations start here: open, and refuse a changed diskette.
    Code EnsureSameDiskette() {
        if (const Code c = EnsureOpen()) return c;
        return DiskChanged() ? code::kNotReady : code::kOk;
    }

    // Read-write when the diskette allows it; read-only (write-protected) otherwise.
    // A mounted drive is refused, and the drive is claimed O_EXCL (device_claim.h).
    Code EnsureOpen() {
        if (fd_ >= 0) return code::kOk;
        refusal_ = MountRefusal(path_);
        if (!refusal_.empty()) return code::kInvalidDrive;
        fd_ = OpenClaimed(path_, O_RDWR | O_NONBLOCK | O_DIRECT | O_CLOEXEC);
        writable_ = fd_ >= 0;
        if (fd_ < 0 && errno == EROFS) {
            fd_ = OpenClaimed(path_, O_RDONLY | O_NONBLOCK | O_DIRECT | O_CLOEXEC);
        }
        if (fd_ < 0) {
            const int error = errno;
            if (const std::optional<OpenRefusal> refused = RefusalForOpenError(path_, error)) {
                refusal_ = refused->line;
                return refused->code;
            }
            return FloppyErrorCode(FloppyStep::kOpen, error, {});
        }
        if (writable_ && pending_) {
            const auto [request, g] = *pending_;
            pending_.reset();
            Apply(request, g);
        }
        return code::kOk;
    }

    // Writes need a descriptor open for writing; a diskette swapped in since may allow it.
    Code EnsureWritable() {
        if (const Code c = EnsureSameDiskette()) return c;
        if (writable_) return code::kOk;
        CloseFd();
        if (const Code c = EnsureOpen()) return c;
        return writable_ ? code::kOk : code::kWriteProtect;
    }

    Code IoctlCode() { return FloppyErrorCode(FloppyStep::kIoctl, errno, {}); }

    // Gives the driver a geometry. Without a writable descriptor (a write-protected diskette)
    // the driver refuses; the geometry is kept and given when the drive opens for writing.
    Code Apply(unsigned long request, const Geometry& g) {
        if (!writable_) {
            pending_.emplace(request, g);
            return code::kOk;
        }
        floppy_struct s = ToDriver(FloppyFormatFor(g, DriveType()));
        if (::ioctl(fd_, request, &s) != 0) return IoctlCode();
        applied_ = g;
        driverSet_ = true;
        return code::kOk;
    }

    // The driver detects formats again, if this drive gave it a geometry. A descriptor of
    // our own is opened for it when none is open for writing.
    void HandBack() {
        if (!driverSet_) return;
        if (fd_ >= 0 && writable_) {
            ::ioctl(fd_, FDCLRPRM);
        } else {
            const posix::UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            if (fd) ::ioctl(fd.Get(), FDCLRPRM);
        }
        driverSet_ = false;
        applied_.reset();
    }

    // The classification that held in every state tried: flush, read sector 0, poll status.
    DriveProbe Probe() {
        DriveProbe probe;
        if (DiskChanged()) {
            probe.flags = FD_DISK_CHANGED;  // no diskette of ours: not ready
            return probe;
        }
        if (writable_) ::ioctl(fd_, FDFLUSH);
        std::uint8_t* sector = buffer_.Get(512);
        probe.readOk = sector != nullptr && ::pread(fd_, sector, 512, 0) == 512;
        floppy_drive_struct state{};
        if (::ioctl(fd_, FDPOLLDRVSTAT, &state) == 0)
            probe.flags = static_cast<unsigned>(state.flags);
        return probe;
    }

    // The geometry that reads and writes go by: the one set, else the one the driver found.
    Code Place(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
               std::uint16_t count, TrackSpan& span) {
        Geometry g;
        if (params_.SetMedium()) {
            g = params_.SetMedium()->geometry();
        } else if (applied_) {
            g = *applied_;
        } else {
            floppy_struct s{};
            if (::ioctl(fd_, FDGETPRM, &s) != 0) {
                const DriveProbe probe = Probe();  // reading detects the format
                if (!probe.readOk) {
                    return ClassifyProbe(probe) == code::kNotReady ? code::kNotReady
                                                                   : code::kSectorNotFound;
                }
                if (::ioctl(fd_, FDGETPRM, &s) != 0) return code::kSectorNotFound;
            }
            g = GeometryOf(FromDriver(s));
        }
        return LocateTrack(g, g.bytesPerSector, cylinder, head, firstSector, count, span);
    }

    template <typename Call>
    Code Retrying(FloppyStep step, Call call) {
        // Formatting needs the only descriptor on the drive; udev's probes hold one briefly.
        for (int attempt = 0;; ++attempt) {
            if (call() == 0) return code::kOk;
            if (errno != EBUSY || attempt == 20) return FloppyErrorCode(step, errno, Probe());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // One whole transfer; after an EIO (as the first I/O after a diskette change gives) the
    // driver's buffers are flushed and the transfer tried once more.
    Code Transfer(FloppyStep step, const TrackSpan& span, const std::uint8_t* in,
                  std::uint8_t* out) {
        std::uint8_t* buffer = buffer_.Get(span.bytes);
        if (buffer == nullptr) return code::kNotEnoughMemory;
        if (in != nullptr) std::copy(in, in + span.bytes, buffer);
        int err = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (DiskChanged()) return code::kNotReady;
            if (step == FloppyStep::kRead && writable_) ::ioctl(fd_, FDFLUSH);
            const ssize_t n =
                in != nullptr ? ::pwrite(fd_, buffer, span.bytes, static_cast<off_t>(span.offset))
                              : ::pread(fd_, buffer, span.bytes, static_cast<off_t>(span.offset));
            if (n == static_cast<ssize_t>(span.bytes)) {
                if (out != nullptr) std::copy(buffer, buffer + span.bytes, out);
                if (!latch_.InUse()) RememberDiskette();
                return code::kOk;
            }
            err = n < 0 ? errno : EIO;
            if (err != EIO) break;
            if (DiskChanged()) return code::kNotReady;
            if (writable_) ::ioctl(fd_, FDFLUSH);
        }
        return FloppyErrorCode(step, err, Probe());
    }

    std::string path_;
    std::string refusal_;  // why the latest open was refused
    std::optional<DeviceType> typeFlag_;
    std::mutex mutex_;
    int fd_ = -1;
    bool writable_ = false;
    MediumChangeLatch latch_;  // marked by the driver's count of diskette changes
    ParamsState params_;
    std::optional<Geometry> applied_;
    std::optional<std::pair<unsigned long, Geometry>> pending_;
    bool driverSet_ = false;  // the driver holds a geometry this drive gave it
    AlignedBuffer buffer_;
};

void HandBackAllAtExit() {
    std::lock_guard live(LiveMutex());
    for (FloppyDevice* device : LiveDevices()) device->HandBackAtExit();
}

}  // namespace

std::unique_ptr<Drive> CreateFloppyDevice(const std::string& path,
                                          std::optional<DeviceType> driveType) {
    return std::make_unique<FloppyDevice>(path, driveType);
}

}  // namespace media

/*
 * Converts a Geometry to the driver's FloppyFormat and back, counting each track in 512-byte units
 * whatever the real sector size, which travels in the rate byte instead. Data rate and gaps follow
 * from that count, and for double density from the drive type too. Errors take a separate path:
 * FloppyErrorCode maps an errno by itself, and for EIO alone asks ClassifyProbe about the probe
 * its caller passes in.
 */
#include "platform/media/floppy_rules.h"

#include <cerrno>

namespace media {
namespace {

// Size code as the driver keeps it in bits 3..5 of the rate: ((rate & 0x38) >> 3) + 2 mod 8.
std::uint8_t SizeBits(std::uint16_t bytesPerSector) {
    // Finds the smallest code whose 128 << code holds the sector, stopping at 7. Adding 6 mod 8
    // undoes the driver's + 2: 512 bytes gives code 2 and bits 0x00, 1024 gives code 3 and bits
    // 0x08.
    unsigned code = 0;
    while ((128u << code) < bytesPerSector && code < 7) ++code;
    return static_cast<std::uint8_t>(((code + 6) % 8) << 3);
}

bool EightyTrackDrive(DeviceType type) { return type != DeviceType::k360K; }

}  // namespace

FloppyFormat FloppyFormatFor(const Geometry& g, DeviceType driveType) {
    FloppyFormat f;
    // Widened to 32 bits before multiplying. 18 sectors of 512 bytes give 18, so with 2 heads and
    // 80 cylinders the size is 2880.
    const std::uint32_t sectors512 = std::uint32_t{g.sectorsPerTrack} * g.bytesPerSector / 512;
    f.sect = sectors512;
    f.head = g.heads;
    f.track = g.cylinders;
    f.size = sectors512 * g.heads * g.cylinders;
    f.stretch = (g.cylinders <= 42 && EightyTrackDrive(driveType)) ? 1 : 0;
    if (sectors512 <= 10) {
        // Double density: 250 kbit/s, or 300 kbit/s in a 1.2M drive turning at 360 rpm.
        const bool fast = driveType == DeviceType::k1200K;
        f.rate = fast ? 0x01 : 0x02;
        f.gap = fast ? 0x23 : 0x2A;
        f.spec1 = 0xDF;
        f.fmtGap = 0x50;
    } else if (sectors512 <= 15) {
        f.rate = 0x00;
        f.gap = 0x1B;
        f.spec1 = 0xDF;
        f.fmtGap = 0x54;
    } else if (sectors512 <= 21) {
        f.rate = 0x00;
        f.gap = 0x1B;
        f.spec1 = 0xCF;
        f.fmtGap = 0x6C;
    } else {
        // Extra density, perpendicular recording.
        f.rate = 0x43;
        f.gap = 0x1B;
        f.spec1 = 0xAF;
        f.fmtGap = 0x54;
    }
    // The rates chosen above leave bits 3..5 clear, so the size code can be ORed in.
    f.rate = static_cast<std::uint8_t>(f.rate | SizeBits(g.bytesPerSector));
    return f;
}

Geometry GeometryOf(const FloppyFormat& f) {
    // Three bits give a code of at most 7, so 128 << code is at most 16384 and fits 16 bits.
    const unsigned code = (((f.rate & 0x38u) >> 3) + 2) % 8;
    const auto bps = static_cast<std::uint16_t>(128u << code);
    return {bps, static_cast<std::uint16_t>(f.sect * 512 / bps), static_cast<std::uint16_t>(f.head),
            static_cast<std::uint16_t>(f.track)};
}

DeviceType DeviceTypeFromCmos(int cmos) {
    switch (cmos) {
        case 1:
            return DeviceType::k360K;
        case 2:
            return DeviceType::k1200K;
        case 3:
            return DeviceType::k720K;
        case 5:
        case 6:
            return DeviceType::k2880K;
        // Takes 4 and every unlisted value, zero and negative ones included.
        default:
            return DeviceType::k1440K;
    }
}

Code ClassifyProbe(const DriveProbe& probe) {
    // No diskette also clears the writable flag, so presence is decided first.
    if (probe.readOk) return (probe.flags & kFdDiskWritable) ? code::kOk : code::kWriteProtect;
    if (probe.flags & (kFdDiskChanged | kFdDiskNewChange | kFdVerify)) return code::kNotReady;
    return code::kGeneralFailure;
}

Code FloppyErrorCode(FloppyStep step, int error, const DriveProbe& probe) {
    switch (error) {
        case 0:
            return code::kOk;
        case EROFS:
            return code::kWriteProtect;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return code::kNotReady;
        case ENOENT:
            return step == FloppyStep::kOpen ? code::kInvalidDrive : code::kGeneralFailure;
        case EACCES:
            return code::kAccessDenied;
        case EIO: {
            const Code state = ClassifyProbe(probe);
            if (state == code::kNotReady) return code::kNotReady;
            // Write protection explains a failed write or format only; a read that fails on a
            // protected diskette goes on to the medium error below.
            if (state == code::kWriteProtect &&
                (step == FloppyStep::kWrite || step == FloppyStep::kFormatTrack ||
                 step == FloppyStep::kFormatBegin)) {
                return code::kWriteProtect;
            }
            return code::kSectorNotFound;
        }
        default:
            return code::kGeneralFailure;  // EINVAL, EBUSY from formatting, EPERM, ...
    }
}

}  // namespace media

// What the Linux floppy driver needs and answers, as pure functions: the driver's format
// parameters for a geometry, and how its errors and drive status become return codes.
#pragma once

#include "platform/media/drive.h"

#include <cstdint>

namespace media {

// The fields of the driver's struct floppy_struct (FDSETPRM, FDDEFPRM, FDGETPRM).
struct FloppyFormat {
    std::uint32_t size = 0;  // 512-byte sectors on the diskette
    std::uint32_t sect = 0;  // 512-byte sectors per track
    std::uint32_t head = 0;
    std::uint32_t track = 0;    // cylinders
    std::uint32_t stretch = 0;  // 1: double-step a 40-track diskette in an 80-track drive
    std::uint8_t gap = 0;
    std::uint8_t rate = 0;  // data rate, with the sector size code in bits 3..5
    std::uint8_t spec1 = 0;
    std::uint8_t fmtGap = 0;
    bool operator==(const FloppyFormat&) const = default;
};

// The driver's parameters for a diskette of this geometry in a drive of this type, with the
// gaps and rates of the driver's own table of standard formats.
FloppyFormat FloppyFormatFor(const Geometry& geometry, DeviceType driveType);
// The geometry the driver uses with these parameters.
Geometry GeometryOf(const FloppyFormat& format);
// Drive type from the driver's CMOS type (FDGETDRVPRM): 1 360K, 2 1.2M, 3 720K, 4 1.44M, 5/6 2.88M.
DeviceType DeviceTypeFromCmos(int cmos);

// Drive status flags of FDGETDRVSTAT / FDPOLLDRVSTAT.
inline constexpr unsigned kFdVerify = 0x02;
inline constexpr unsigned kFdDiskNewChange = 0x04;
inline constexpr unsigned kFdDiskChanged = 0x10;
inline constexpr unsigned kFdDiskWritable = 0x20;

// The state found by the classification: flush, read sector 0, poll the drive status.
struct DriveProbe {
    bool readOk = false;
    unsigned flags = 0;
};

// The medium's state from a probe: 0 readable and writable, 19 readable but write-protected,
// 21 no diskette, 31 a diskette that cannot be read (unformatted or in an unknown format).
Code ClassifyProbe(const DriveProbe& probe);

enum class FloppyStep : std::uint8_t { kOpen, kFormatBegin, kFormatTrack, kRead, kWrite, kIoctl };

// The return code for an errno of one step. For EIO the probe made after the failure tells
// the cause: no diskette 21, write protection 19 (writes), else a medium error. The driver
// reports CRC errors and missing sectors alike as EIO; a medium error is answered as "sector
// not found" (27), which leads the track writer to format the track and write it again.
Code FloppyErrorCode(FloppyStep step, int error, const DriveProbe& probe);

}  // namespace media

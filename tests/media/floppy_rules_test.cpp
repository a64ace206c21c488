/*
 * Table-driven checks of the rules that translate between disk geometries, drive types, the floppy
 * driver's format parameters, its state flags and errno values, and the return codes callers see.
 * No device is opened: the inputs are literal values, and a loop compares each row with the
 * function under test. Formats are also turned back into geometries, so the two directions have to
 * agree.
 */
#include "platform/media/floppy_rules.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace media {
namespace {

// The drive counts as well as the geometry: 9 sectors, 2 heads and 40 cylinders give a rate of
// 0x02 in a 360K drive but 0x01 in a 1200K drive, where the fifth value also becomes 1. The way
// back yields the same geometry for both.
TEST(FloppyRules, DriverParametersOfTheStandardFormats) {
    struct Row {
        Geometry geometry;
        DeviceType drive;
        // The first value is the product of the next three, for example 18 * 2 * 80 = 2880
        // sectors.
        FloppyFormat format;
    };
    // The values of the driver's own table of formats (d360, h360, D720, h1200, H1440, E2880).
    const Row rows[] = {
        {{512, 9, 2, 40}, DeviceType::k360K, {720, 9, 2, 40, 0, 0x2A, 0x02, 0xDF, 0x50}},
        {{512, 9, 2, 40}, DeviceType::k1200K, {720, 9, 2, 40, 1, 0x23, 0x01, 0xDF, 0x50}},
        {{512, 9, 2, 80}, DeviceType::k1440K, {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50}},
        {{512, 15, 2, 80}, DeviceType::k1200K, {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54}},
        {{512, 18, 2, 80}, DeviceType::k1440K, {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C}},
        {{512, 36, 2, 80}, DeviceType::k2880K, {5760, 36, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x54}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.geometry.sectorsPerTrack);
        EXPECT_EQ(FloppyFormatFor(row.geometry, row.drive), row.format);
        EXPECT_EQ(GeometryOf(row.format), row.geometry);
    }
}

TEST(FloppyRules, SectorSizeTravelsInTheRate) {
    for (std::uint16_t bps : {128, 256, 512, 1024}) {
        // Keeps the track at 4096 bytes for each size: 32 sectors of 128 bytes down to 4 of 1024.
        const Geometry g{bps, static_cast<std::uint16_t>(4096 / bps), 2, 80};
        EXPECT_EQ(GeometryOf(FloppyFormatFor(g, DeviceType::k1440K)), g) << bps;
    }
    // The mask takes bits 3 to 5 of the rate. They are zero in all the 512-byte formats of the
    // first test, so a set bit here can only come from the sector size.
    EXPECT_EQ(FloppyFormatFor({1024, 8, 2, 77}, DeviceType::k1440K).rate & 0x38, 0x08);
}

TEST(FloppyRules, CmosTypes) {
    // The mapping is not one to one: 5 and 6 share a type, and 0 falls back to the 1.44 MB drive.
    const std::pair<int, DeviceType> rows[] = {
        {1, DeviceType::k360K},  {2, DeviceType::k1200K}, {3, DeviceType::k720K},
        {4, DeviceType::k1440K}, {5, DeviceType::k2880K}, {6, DeviceType::k2880K},
        {0, DeviceType::k1440K},
    };
    for (auto [cmos, type] : rows) EXPECT_EQ(DeviceTypeFromCmos(cmos), type) << cmos;
}

TEST(FloppyRules, ClassificationOfTheDriveState) {
    struct Row {
        DriveProbe probe;
        Code expected;
    };
    // A successful read settles that a disk is there, and the writable flag then decides on
    // protection. After a failed read the writable flag no longer helps; a changed or verify flag
    // means not ready.
    const Row rows[] = {
        {{true, kFdDiskWritable}, code::kOk},
        {{true, 0}, code::kWriteProtect},
        {{true, kFdDiskWritable | kFdVerify}, code::kOk},
        {{false, kFdDiskChanged}, code::kNotReady},
        {{false, kFdDiskNewChange}, code::kNotReady},
        {{false, kFdVerify}, code::kNotReady},
        {{false, 0}, code::kGeneralFailure},  // unformatted or other density
        {{false, kFdDiskWritable}, code::kGeneralFailure},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ClassifyProbe(row.probe), row.expected)
            << row.probe.readOk << " " << row.probe.flags;
    }
}

TEST(FloppyRules, ErrnoToReturnCode) {
    struct Row {
        FloppyStep step;
        int error;
        DriveProbe probe;
        Code expected;
    };
    const DriveProbe ready{true, kFdDiskWritable};
    const DriveProbe protectedDisk{true, 0};
    const DriveProbe empty{false, kFdDiskChanged};
    const DriveProbe unreadable{false, 0};
    // One errno can map to several codes. EIO on a protected disk is write protection for a write
    // or a track format, yet a missing sector for a read, since protection cannot explain a failed
    // read. Rows with {} leave the probe at its defaults.
    const Row rows[] = {
        {FloppyStep::kOpen, EROFS, {}, code::kWriteProtect},
        {FloppyStep::kFormatBegin, EROFS, {}, code::kWriteProtect},
        {FloppyStep::kWrite, EIO, protectedDisk, code::kWriteProtect},
        {FloppyStep::kFormatTrack, EIO, protectedDisk, code::kWriteProtect},
        {FloppyStep::kRead, EIO, protectedDisk, code::kSectorNotFound},
        {FloppyStep::kOpen, ENXIO, {}, code::kNotReady},
        {FloppyStep::kFormatBegin, ENODEV, {}, code::kNotReady},
        {FloppyStep::kWrite, EIO, empty, code::kNotReady},
        {FloppyStep::kRead, EIO, empty, code::kNotReady},
        {FloppyStep::kWrite, EIO, ready, code::kSectorNotFound},
        {FloppyStep::kRead, EIO, ready, code::kSectorNotFound},
        {FloppyStep::kRead, EIO, unreadable, code::kSectorNotFound},
        {FloppyStep::kFormatTrack, EINVAL, ready, code::kGeneralFailure},
        {FloppyStep::kFormatBegin, EBUSY, ready, code::kGeneralFailure},
        {FloppyStep::kIoctl, EPERM, {}, code::kGeneralFailure},
        {FloppyStep::kOpen, ENOENT, {}, code::kInvalidDrive},
        {FloppyStep::kOpen, EACCES, {}, code::kAccessDenied},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FloppyErrorCode(row.step, row.error, row.probe), row.expected)
            << static_cast<int>(row.step) << " errno " << row.error;
    }
}

}  // namespace
}  // namespace media

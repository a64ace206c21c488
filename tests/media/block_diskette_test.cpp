// The block-device backend (USB floppy drives) run on a plain file named as the device.
#include "platform/media/device_drive.h"

#include "platform/media/drive.h"
#include "platform/media/standard_formats.h"
#include "platform/media/virtual_diskette.h"
#include "tests/media/pattern.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace media {
namespace {

using kovatest::ReadBytes;
using kovatest::TempDir;
using kovatest::WriteBytes;
using testing::Pattern;

// With 512-byte sectors, 18 to a track, 2 heads and 80 cylinders, a track is 9216 bytes and a
// whole disk 1,474,560, the length of every non-empty device file written below.
const Geometry k1440{512, 18, 2, 80};

// Sector numbers start at 1, the same base as the first-sector argument that the track calls pass.
// Cylinder and head are narrowed to a byte, which holds cylinders 0 to 79 without loss.
std::vector<SectorId> Ids(std::uint16_t c, std::uint16_t h, std::uint8_t n) {
    std::vector<SectorId> ids;
    for (std::uint8_t s = 1; s <= n; ++s) {
        ids.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), s, 2});
    }
    return ids;
}

// The file holds nothing but zeros, so the medium's geometry can only come from its length.
TEST(BlockDiskette, GeometryFromCapacityAndWholeTrackRoundTrip) {
    TempDir dir;
    const std::string path = dir.Path("sdx");
    WriteBytes(path, std::vector<std::uint8_t>(k1440.TotalBytes(), 0));
    auto drive = CreateDeviceDrive(path, std::nullopt);
    ASSERT_EQ(drive->Open(), 0);
    DriveParams medium;
    ASSERT_EQ(drive->GetMediumParams(medium), 0);
    EXPECT_EQ(medium.geometry(), k1440);

    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> back(k1440.TrackBytes());
    for (std::uint16_t c = 0; c < 80; ++c) {
        for (std::uint16_t h = 0; h < 2; ++h) {
            // Each track gets its own seed, from 100 at cylinder 0, head 0 to 259 at cylinder 79,
            // head 1, so a track stored in another's place can be told apart.
            const auto track = Pattern(k1440.TrackBytes(), 100 + c * 2 + h);
            ASSERT_EQ(drive->WriteTrack(c, h, 1, 18, track), 0);
            ASSERT_EQ(drive->ReadTrack(c, h, 1, 18, back), 0);
            ASSERT_EQ(back, track);
            all.insert(all.end(), track.begin(), track.end());
        }
    }
    // The file keeps both heads of a cylinder together: track c/h starts at (c * 2 + h) * 9216.
    // Reading back through the drive alone would not prove this order. Cylinder 80 is one past the
    // last and must be refused.
    EXPECT_EQ(ReadBytes(path), all);
    EXPECT_EQ(drive->ReadTrack(80, 0, 1, 18, back), code::kSectorNotFound);
}

TEST(BlockDiskette, FormatRewritesTheTrackOnlyInTheMediumsOwnFormat) {
    TempDir dir;
    const std::string path = dir.Path("sdx");
    // The pattern put down first makes the fill bytes read back later proof that the format
    // rewrote the track.
    WriteBytes(path, Pattern(k1440.TotalBytes(), 5));
    auto drive = CreateDeviceDrive(path, std::nullopt);
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium, ParamsFor(k1440, DeviceType::k1440K)),
              0);
    ASSERT_EQ(drive->FormatTrack(1, 1, Ids(1, 1, 18)), 0);
    std::vector<std::uint8_t> back(k1440.TrackBytes());
    ASSERT_EQ(drive->ReadTrack(1, 1, 1, 18, back), 0);
    EXPECT_EQ(back, std::vector<std::uint8_t>(k1440.TrackBytes(), kFormatFill));

    // A disk that cannot be formatted cannot take a 720K layout.
    ASSERT_EQ(drive->SetParams(SetCommand::kReplaceMedium,
                               ParamsFor({512, 9, 2, 80}, DeviceType::k1440K)),
              0);
    EXPECT_EQ(drive->FormatTrack(0, 0, Ids(0, 0, 9)), code::kNotSupported);
}

TEST(BlockDiskette, WriteProtectedMissingAndBlank) {
    TempDir dir;
    const std::string ro = dir.Path("ro");
    const auto data = Pattern(k1440.TotalBytes(), 8);
    WriteBytes(ro, data);
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    auto protectedDrive = CreateDeviceDrive(ro, std::nullopt);
    const auto track = Pattern(k1440.TrackBytes(), 1);
    EXPECT_EQ(protectedDrive->WriteTrack(0, 0, 1, 18, track), code::kWriteProtect);
    EXPECT_EQ(protectedDrive->FormatTrack(0, 0, Ids(0, 0, 18)), code::kWriteProtect);
    // Neither refused call may leave a partial change behind, so the whole file is compared.
    EXPECT_EQ(ReadBytes(ro), data);

    // A missing path does not fail at creation; the error comes out of Open.
    auto missing = CreateDeviceDrive(dir.Path("nothing"), std::nullopt);
    EXPECT_EQ(missing->Open(), code::kInvalidDrive);

    // An empty file has no length to derive a geometry from, so the parameter query fails, and the
    // presence query answers with a different code.
    const std::string blank = dir.Path("blank");
    WriteBytes(blank, {});
    auto blankDrive = CreateDeviceDrive(blank, std::nullopt);
    DriveParams medium;
    EXPECT_EQ(blankDrive->GetMediumParams(medium), code::kGeneralFailure);
    EXPECT_EQ(blankDrive->QueryPresence(), code::kSectorNotFound);
}

}  // namespace
}  // namespace media

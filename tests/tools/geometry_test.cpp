// Geometry of images without a boot sector (from the size), from a boot
// sector that disagrees with the size, and from --geometry; images kova read
// takes from every format a virtual diskette holds build and write back.
#include <gtest/gtest.h>

#include "tests/tools/drive_process.h"
#include "tests/tools/image_file_reader.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// The tables below fill this by position, so the order of the fields matters: cylinders, heads,
// sectors per track, bytes per sector, device type, media byte.
struct Expected {
    uint16_t Cylinders, Heads, Sectors, BytesPerSector;
    uint8_t DeviceType, Media;
};

// Reads the fields at fixed offsets in the device parameters, which open the image header. The
// highest offset used is 33, within the 42 header bytes that ParseKovaFile has already found to be
// present.
Expected HeaderOf(const std::string& path) {
    KovaFile file;
    std::string why;
    // A file that does not parse gives all zeros, so the caller's comparison fails instead of
    // reading out of bounds. The reason in `why` is not passed on.
    if (!ParseKovaFile(ReadBytes(path), file, why)) return {};
    const uint8_t* p = file.Params();
    return {U16(p + 31), U16(p + 15), U16(p + 13), U16(p + 0), p[33], p[10]};
}

// Each field has its own EXPECT, so one run reports all the fields that differ.
void ExpectGeometry(const Expected& got, const Expected& want) {
    EXPECT_EQ(got.Cylinders, want.Cylinders);
    EXPECT_EQ(got.Heads, want.Heads);
    EXPECT_EQ(got.Sectors, want.Sectors);
    EXPECT_EQ(got.BytesPerSector, want.BytesPerSector);
    EXPECT_EQ(got.DeviceType, want.DeviceType);
    EXPECT_EQ(got.Media, want.Media);
}

// Bytes is the product of the first four fields of Want: for 720K, 80 x 2 x 9 x 512 = 737,280.
// Both parameterized suites in this file use this type.
struct SizeCase {
    const char* Name;
    std::size_t Bytes;
    Expected Want;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.Name; }

class StandardSize : public testing::TestWithParam<SizeCase> {};

TEST_P(StandardSize, GivesTheDriveParametersOfItsFormat) {
    const SizeCase& c = GetParam();
    TempDir dir;
    // A disk full of 0xF6 has no boot sector to read, which leaves the size as the only source of
    // the geometry.
    WriteBytes(dir.Path("disk.img"), std::vector<uint8_t>(c.Bytes, 0xF6));
    const RunResult built = RunKova({"build", "-q", "-o", dir.Path("x.exe"), dir.Path("disk.img")});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    ExpectGeometry(HeaderOf(dir.Path("x.exe")), c.Want);
    const RunResult extracted = RunKova({"extract", "-q", dir.Path("x.exe"), dir.Path("back.img")});
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;
    // Only the length is compared here; the tests further down compare contents.
    EXPECT_EQ(ReadBytes(dir.Path("back.img")).size(), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(NoBootSector, StandardSize,
                         testing::Values(SizeCase{"K160", 163840, {40, 1, 8, 512, 0, 0xFE}},
                                         SizeCase{"K180", 184320, {40, 1, 9, 512, 0, 0xFC}},
                                         SizeCase{"K320", 327680, {40, 2, 8, 512, 0, 0xFF}},
                                         SizeCase{"K360", 368640, {40, 2, 9, 512, 0, 0xFD}},
                                         SizeCase{"K720", 737280, {80, 2, 9, 512, 2, 0xF9}},
                                         SizeCase{"M1_2", 1228800, {80, 2, 15, 512, 1, 0xF9}},
                                         SizeCase{"M1_44", 1474560, {80, 2, 18, 512, 7, 0xF0}},
                                         SizeCase{"M2_88", 2949120, {80, 2, 36, 512, 9, 0xF0}}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(BootSector, WinsOverTheSize) {
    // 1,474,560 bytes, but the boot sector says 80 x 2 x 9 sectors of 1,024.
    std::vector<uint8_t> disk(1474560, 0);
    // Numbers are little-endian: 0xA0, 0x05 is 0x05A0, or 1440 sectors, and 1440 x 1,024 is the
    // full 1,474,560 bytes. There is no field for cylinders, so they follow from 1440 / (9 x 2) =
    // 80. The array covers offsets 0 to 27 and the rest of the disk stays zero, so the signature
    // 55 AA is absent too.
    const uint8_t boot[] = {0xEB, 0x3C, 0x90, 'K', 'O',  'V',  'A',
                            'T',  'E',  'S',  'T', 0x00, 0x04,  // bytes per sector 1024
                            1,                                  // sectors per cluster
                            1,    0,                            // reserved
                            2,                                  // FATs
                            0xC0, 0,                            // root entries
                            0xA0, 0x05,                         // total sectors 1440
                            0xF9,                               // media
                            3,    0,                            // sectors per FAT
                            9,    0,                            // sectors per track
                            2,    0};                           // heads
    std::copy(std::begin(boot), std::end(boot), disk.begin());
    TempDir dir;
    WriteBytes(dir.Path("disk.img"), disk);
    const RunResult built = RunKova({"build", "-q", "-o", dir.Path("x.exe"), dir.Path("disk.img")});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    // By size alone this would be 80 x 2 x 18 sectors of 512 bytes with device type 7 and media
    // 0xF0, so each source gives a clearly different answer.
    ExpectGeometry(HeaderOf(dir.Path("x.exe")), {80, 2, 9, 1024, 2, 0xF9});
}

TEST(GeometryOption, DescribesAnUnusualDiskette) {
    TempDir dir;
    // 82 x 2 x 21 x 512 makes 1,763,328 bytes, which is no standard size. The first build
    // therefore has nothing to go by and ends with 2; the second differs only in --geometry.
    WriteBytes(dir.Path("disk.img"), SampleBytes(82 * 2 * 21 * 512, 3));
    const RunResult refused =
        RunKova({"build", "-q", "-o", dir.Path("x.exe"), dir.Path("disk.img")});
    EXPECT_EQ(refused.ExitCode, 2);
    const RunResult built = RunKova(
        {"build", "-q", "-o", dir.Path("x.exe"), dir.Path("disk.img"), "--geometry", "82x2x21"});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    const Expected got = HeaderOf(dir.Path("x.exe"));
    // The media byte found is passed as the one wanted, so that field always agrees and is left
    // untested here.
    ExpectGeometry(got, {82, 2, 21, 512, 9, got.Media});
    const RunResult extracted = RunKova({"extract", "-q", dir.Path("x.exe"), dir.Path("back.img")});
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;
    EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == ReadBytes(dir.Path("disk.img")));
    // The trailer line says where the geometry came from, in words.
    const RunResult info = RunKova({"info", dir.Path("x.exe")});
    // The newline in the searched text makes sure that nothing follows the option's name on that
    // line.
    EXPECT_NE(info.Out.find("geometry from --geometry\n"), std::string::npos) << info.Out;
}

// Every format a virtual diskette can hold is one kova read reads, and the
// image it writes builds and writes back without --geometry.
class DriveFormat : public testing::TestWithParam<SizeCase> {};

TEST_P(DriveFormat, ReadImageBuildsAndWritesBack) {
    const SizeCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> disk = SampleBytes(c.Bytes, 31);
    WriteBytes(dir.Path("a.img"), disk);
    const RunResult read = RunKovaWith({"KOVA_DRIVE_A=file:" + dir.Path("a.img")},
                                       {"read", "-q", "a:", "-o", dir.Path("read.img")});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    // An ASSERT, because the build and the write below both start from read.img and would only
    // repeat a bad read.
    ASSERT_TRUE(ReadBytes(dir.Path("read.img")) == disk);

    const RunResult built = RunKova({"build", "-q", "-o", dir.Path("x.exe"), dir.Path("read.img")});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    ExpectGeometry(HeaderOf(dir.Path("x.exe")), c.Want);

    // The target has the right size but holds zeros, so a track that the write left out would show
    // in the last comparison.
    WriteBytes(dir.Path("b.img"), std::vector<uint8_t>(c.Bytes, 0));
    const RunResult written = RunKovaWith({"KOVA_DRIVE_B=file:" + dir.Path("b.img")},
                                          {"write", "-q", dir.Path("read.img"), "b:"});
    ASSERT_EQ(written.ExitCode, 0) << written.Err;
    EXPECT_TRUE(ReadBytes(dir.Path("b.img")) == disk);
}

// 640K and 1232K are not in the table of standard sizes above. The second has 77 cylinders and
// sectors of 1,024 bytes: 77 x 2 x 8 x 1,024 = 1,261,568.
INSTANTIATE_TEST_SUITE_P(EightyTrackFormats, DriveFormat,
                         testing::Values(SizeCase{"K640", 655360, {80, 2, 8, 512, 2, 0xFB}},
                                         SizeCase{"K1232", 1261568, {77, 2, 8, 1024, 2, 0xFE}},
                                         SizeCase{"M1_44", 1474560, {80, 2, 18, 512, 7, 0xF0}}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace kovatest

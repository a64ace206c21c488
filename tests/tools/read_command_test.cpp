// kova read from virtual diskettes with faults injected: the image, the map's
// blocks, the exit code, and no image left after a stopping error.
#include <gtest/gtest.h>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

constexpr std::size_t k144 = 1474560;
constexpr const char* kWholeDiskette = "0x00000000  0x00168000  +\n";

struct ReadCase {
    const char* Name;
    const char* Flags;   // appended to the drive entry
    const char* Faults;  // "" for none
    int Exit;
    const char* Says;
    bool ImageWritten;  // without --map
    const char* Map;    // the map's block lines with --map; "" when no map is left
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.Name; }

// The diskette as a map's blocks describe an image of it: read blocks hold its
// bytes, bad ones the fill, untried ones zeros.
std::vector<uint8_t> ImageAsMapped(std::vector<uint8_t> disk, const std::string& blocks) {
    for (std::size_t pos = 0; pos < blocks.size();) {
        unsigned long long offset = 0, size = 0;
        char status = 0;
        sscanf(blocks.c_str() + pos, "%llx %llx %c", &offset, &size, &status);
        for (std::size_t i = 0; i < size && status != '+'; ++i)
            disk[offset + i] = status == '-' ? "-- UNREADABLE --"[i % 16] : 0;
        pos = blocks.find('\n', pos) + 1;
    }
    return disk;
}

class ReadFromVirtualDiskette : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFromVirtualDiskette, Case) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> disk = SampleBytes(k144, 21);
    WriteBytes(dir.Path("a.img"), disk);
    std::string entry = "KOVA_DRIVE_A=file:" + dir.Path("a.img") + c.Flags;
    if (*c.Faults) {
        WriteText(dir.Path("faults"), c.Faults);
        entry += ",faults=" + dir.Path("faults");
    }
    // Without a map: IMAGE only when the diskette was gone through.
    const RunResult plain = RunKovaWith({entry}, {"read", "a:", "-o", dir.Path("plain.img")});
    EXPECT_EQ(plain.ExitCode, c.Exit) << plain.Err;
    EXPECT_NE(plain.Err.find(c.Says), std::string::npos) << plain.Err;
    EXPECT_EQ(Exists(dir.Path("plain.img")), c.ImageWritten);

    // With one: IMAGE and the map kept once a track was read.
    const RunResult r = RunKovaWith(
        {entry}, {"read", "a:", "-o", dir.Path("out.img"), "--map", dir.Path("map.txt")});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    ASSERT_EQ(Exists(dir.Path("out.img")), *c.Map != 0);
    EXPECT_EQ(Exists(dir.Path("map.txt")), *c.Map != 0);
    if (!*c.Map) return;
    const std::string map = ReadText(dir.Path("map.txt"));
    const std::string heading = "\n#      pos        size  status\n";
    const std::size_t at = map.find(heading);
    ASSERT_NE(at, std::string::npos) << map;
    const std::string lines = map.substr(at + heading.size());
    EXPECT_EQ(lines, c.Map);
    const std::vector<uint8_t> image = ReadBytes(dir.Path("out.img"));
    EXPECT_TRUE(image == ImageAsMapped(disk, lines));
    if (c.ImageWritten) EXPECT_TRUE(ReadBytes(dir.Path("plain.img")) == image);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFromVirtualDiskette,
    testing::Values(
        ReadCase{"EverySectorRead", "", "", 0, "0 unreadable sectors", true, kWholeDiskette},
        ReadCase{"TrackReadOnItsThirdTry", "", "read c=6 h=1 code=30 times=2\n", 0,
                 "2 retries, 0 unreadable", true, kWholeDiskette},
        // Four whole-track reads fail, then sector 1 fails both its tries.
        ReadCase{"OneSectorStaysUnreadable", "", "read c=6 h=1 code=30 times=6\n", 7,
                 "unreadable: cylinder 6 head 1 sector 1: read fault", true,
                 "0x00000000  0x0001D400  +\n"
                 "0x0001D400  0x00000200  -\n"
                 "0x0001D600  0x0014AA00  +\n"},
        ReadCase{"RecoveredSectorIsNotBad", "", "read c=6 h=1 code=30 times=5\n", 0, "0 unreadable",
                 true, kWholeDiskette},
        ReadCase{"EmptyDrive", ",empty", "", 6, "no diskette in the drive", false, ""},
        ReadCase{"NoTrackRead", "", "read c=0 h=0 code=21\n", 6,
                 "stopped at cylinder 0 head 0: no diskette in the drive", false, ""},
        ReadCase{"DisketteTakenOutHalfWay", "", "read c=40 code=21\n", 6,
                 "stopped at cylinder 40 head 0: no diskette in the drive", false,
                 "0x00000000  0x000B4000  +\n"
                 "0x000B4000  0x000B4000  ?\n"},
        ReadCase{"NoReadableFormat", "", "getmedium code=31\n", 6, "give --geometry", false, ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

TEST(ReadCommand, ReadsWhatWriteWroteThroughTheBootSector) {
    const std::string mkfs = FindTool("mkfs.fat");
    if (mkfs.empty()) GTEST_SKIP() << "mkfs.fat is not installed";
    TempDir dir;
    ASSERT_EQ(RunProgram(mkfs, {"-C", dir.Path("src.img"), "720"}).ExitCode, 0);
    const std::string drive = "KOVA_DRIVE_A=file:" + dir.Path("a.img");
    ASSERT_EQ(RunKovaWith({drive}, {"write", "-q", dir.Path("src.img"), "a:"}).ExitCode, 0);
    const RunResult r = RunKovaWith({drive}, {"read", "a:", "-o", dir.Path("back.img")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("80x2x9"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadBytes(dir.Path("back.img")), ReadBytes(dir.Path("src.img")));
}

}  // namespace
}  // namespace kovatest

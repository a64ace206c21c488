// kova read from virtual diskettes with faults injected: the image, the map of
// unreadable sectors, the exit code, and no image left after a stopping error.
#include <gtest/gtest.h>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

constexpr std::size_t k144 = 1474560;

struct ReadCase {
    const char* Name;
    const char* Flags;   // appended to the drive entry
    const char* Faults;  // "" for none
    int Exit;
    const char* Says;
    bool ImageWritten;
    const char* Map;  // the map's sector lines, when the image is written
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.Name; }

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
    const RunResult r = RunKovaWith(
        {entry}, {"read", "a:", "-o", dir.Path("out.img"), "--map", dir.Path("map.txt")});

    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    ASSERT_EQ(Exists(dir.Path("out.img")), c.ImageWritten);
    EXPECT_EQ(Exists(dir.Path("map.txt")), c.ImageWritten);
    if (!c.ImageWritten) return;

    // Every sector the map does not list holds the diskette's bytes; the
    // listed ones hold the fill.
    const std::vector<uint8_t> image = ReadBytes(dir.Path("out.img"));
    ASSERT_EQ(image.size(), disk.size());
    const std::vector<uint8_t> mapBytes = ReadBytes(dir.Path("map.txt"));
    const std::string map(mapBytes.begin(), mapBytes.end());
    const std::string heading = "\n# cylinder head sector offset\n";
    const std::size_t at = map.find(heading);
    ASSERT_NE(at, std::string::npos) << map;
    const std::string lines = map.substr(at + heading.size());
    EXPECT_EQ(lines, c.Map);
    std::vector<uint8_t> expected = disk;
    for (std::size_t pos = 0; pos < lines.size();) {
        unsigned cyl = 0, head = 0, sector = 0;
        sscanf(lines.c_str() + pos, "%u %u %u", &cyl, &head, &sector);
        const std::size_t offset = ((cyl * 2 + head) * 18 + sector - 1) * 512;
        for (std::size_t i = 0; i < 512; ++i) expected[offset + i] = "-- UNREADABLE --"[i % 16];
        pos = lines.find('\n', pos) + 1;
    }
    EXPECT_TRUE(image == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFromVirtualDiskette,
    testing::Values(
        ReadCase{"EverySectorRead", "", "", 0, "0 unreadable sectors", true, ""},
        ReadCase{"TrackReadOnItsThirdTry", "", "read c=6 h=1 code=30 times=2\n", 0,
                 "2 retries, 0 unreadable", true, ""},
        // Four whole-track reads fail, then sector 1 fails both its tries.
        ReadCase{"OneSectorStaysUnreadable", "", "read c=6 h=1 code=30 times=6\n", 7,
                 "unreadable: cylinder 6 head 1 sector 1: read fault", true, "6 1 1 0x1d400\n"},
        ReadCase{"RecoveredSectorIsNotListed", "", "read c=6 h=1 code=30 times=5\n", 0,
                 "0 unreadable", true, ""},
        ReadCase{"EmptyDrive", ",empty", "", 6, "no diskette in the drive", false, ""},
        ReadCase{"DisketteTakenOutHalfWay", "", "read c=40 code=21\n", 6,
                 "stopped at cylinder 40 head 0: no diskette in the drive", false, ""},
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

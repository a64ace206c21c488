// kova format onto virtual diskettes: every standard format takes an empty
// FAT12 filesystem that fsck.fat and mtools accept, and every bad input is
// refused before anything is written.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/run_process.h"
#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tools/filesystem/empty_fat12.h"

namespace kovatest {
namespace {

// A fixed moment, so that the same command makes the same diskette.
const std::string kEpoch = "SOURCE_DATE_EPOCH=1700000000";

// argv[0] is the tool's bare name. Nothing is asserted here, so each caller judges the exit code
// and the output itself.
ProcessResult RunTool(const std::vector<std::string>& argv) {
    return RunProcess(argv, {}, std::nullopt, std::chrono::seconds(30));
}

// An empty path from FindTool counts as a missing tool. Both tools are asked for together, so a
// test that runs fsck.fat alone is also skipped where mdir is missing.
bool HaveFatTools() { return !FindTool("fsck.fat").empty() && !FindTool("mdir").empty(); }

// Name goes unchanged to --format and also makes the test's name. Kilobytes are units of 1,024
// bytes, so 1440 stands for 1,474,560 bytes. DriveFlags is appended straight after the image path
// in the drive's variable, so it is either empty or starts with a comma.
struct StandardCase {
    const char* Name;
    std::size_t Kilobytes;
    const char* DriveFlags;  // the drive kind that can make it
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const StandardCase& c, std::ostream* out) { *out << c.Name; }

class FormatStandard : public testing::TestWithParam<StandardCase> {};

TEST_P(FormatStandard, FsckAndMdirAcceptIt) {
    if (!HaveFatTools()) GTEST_SKIP() << "fsck.fat (dosfstools) or mdir (mtools) is missing";
    const StandardCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.Path("a.img");
    // Nothing writes a.img before this run. The label comes in mixed case and the serial in lower
    // case with a hyphen, so the report, the boot signature and both outside tools are checked
    // against the normalised forms.
    const RunResult r = RunKovaWith(
        {"KOVA_DRIVE_A=file:" + disk + c.DriveFlags, "KOVA_MEDIA_LOG=" + dir.Path("log"), kEpoch},
        {"format", "a:", "--format", c.Name, "--label", "Kova disk", "--serial", "1234-abcd"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("label KOVA DISK, serial 1234-ABCD"), std::string::npos) << r.Out;
    const std::vector<uint8_t> bytes = ReadBytes(disk);
    // This has to be an ASSERT: the next lines index bytes 510 and 511, which a short image would
    // not have.
    ASSERT_EQ(bytes.size(), c.Kilobytes * 1024);
    // The boot signature 55 AA sits at offsets 510 and 511 of the image, also in the 1232K format
    // with its sectors of 1,024 bytes.
    EXPECT_EQ(bytes[510], 0x55);
    EXPECT_EQ(bytes[511], 0xAA);
    // The log must hold as many writes as formats. Reads may outnumber writes but not fall short
    // of them, because without --no-verify what was written is read back.
    EXPECT_EQ(CountLogLines(dir.Path("log"), "format"), CountLogLines(dir.Path("log"), "write"));
    EXPECT_GE(CountLogLines(dir.Path("log"), "read"), CountLogLines(dir.Path("log"), "write"));

    // With -n fsck.fat only checks and changes nothing, so the image still equals the bytes read
    // above when it is compared with the second diskette.
    const ProcessResult fsck = RunTool({"fsck.fat", "-n", disk});
    EXPECT_EQ(fsck.ExitCode, 0) << fsck.Out << fsck.Err;
    // To mtools "::" is the root of the image given with -i.
    const ProcessResult mdir = RunTool({"mdir", "-i", disk, "::"});
    EXPECT_EQ(mdir.ExitCode, 0) << mdir.Err;
    EXPECT_NE(mdir.Out.find("Volume in drive : is KOVA DISK"), std::string::npos) << mdir.Out;
    EXPECT_NE(mdir.Out.find("Volume Serial Number is 1234-ABCD"), std::string::npos) << mdir.Out;

    // The same command at the same moment makes the same diskette, whatever was on it.
    const std::string second = dir.Path("b.img");
    // The second diskette starts full of 0x5A, so any byte that the format left alone would differ
    // from the first image.
    WriteBytes(second, std::vector<uint8_t>(c.Kilobytes * 1024, 0x5A));
    // Only the spelling differs from the first run: the label is already in capitals and the
    // serial has no hyphen. Both must come to the same bytes, on another drive letter too. The
    // same kEpoch is needed, or the clock could enter the result.
    const RunResult again = RunKovaWith(
        {"KOVA_DRIVE_B=file:" + second + c.DriveFlags, kEpoch},
        {"format", "-q", "b:", "--format", c.Name, "--label", "KOVA DISK", "--serial", "1234ABCD"});
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    // The comparison is wrapped in EXPECT_TRUE, so a mismatch does not print the contents of the
    // vectors.
    EXPECT_TRUE(ReadBytes(second) == bytes);
}

// The 1.44M row needs no flags, because a drive without a type is a 1.44M drive, as the next test
// shows.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, FormatStandard,
    testing::Values(StandardCase{"160K", 160, ",type=0"}, StandardCase{"180K", 180, ",type=0"},
                    StandardCase{"320K", 320, ",type=0"}, StandardCase{"360K", 360, ",type=0"},
                    StandardCase{"640K", 640, ",type=2"}, StandardCase{"720K", 720, ",type=2"},
                    StandardCase{"1.2M", 1200, ",type=1"}, StandardCase{"1232K", 1232, ",type=1"},
                    StandardCase{"1.44M", 1440, ""}, StandardCase{"2.88M", 2880, ",type=9"}),
    [](const testing::TestParamInfo<StandardCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so the dot
        // has to go: "1.44M" becomes "F1_44M".
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return "F" + name;
    });

// No --format is given, so the size of the new image shows which format the drive chose.
TEST(FormatCommand, WithoutAFormatTheDriveMakesItsOwn) {
    TempDir dir;
    // The sizes are whole formats in bytes: 1440, 720, 2880 and 360 times 1,024. The first entry
    // has no type and stands for the default drive.
    const std::pair<const char*, std::size_t> drives[] = {
        {"", 1474560}, {",type=2", 737280}, {",type=9", 2949120}, {",type=0", 368640}};
    int n = 0;
    for (const auto& [flags, size] : drives) {
        // The counter gives each drive a file of its own, d1.img to d4.img, so no format meets an
        // image left by an earlier one.
        const std::string disk = dir.Path("d" + std::to_string(++n) + ".img");
        const RunResult r =
            RunKovaWith({"KOVA_DRIVE_A=file:" + disk + flags}, {"format", "-q", "a:"});
        // EXPECT rather than ASSERT lets the loop go on, so one failing drive does not hide the
        // others; the flags in the message tell which one it was.
        EXPECT_EQ(r.ExitCode, 0) << flags << ": " << r.Err;
        EXPECT_EQ(ReadBytes(disk).size(), size) << flags;
    }
}

TEST(FormatCommand, NoFilesystemLeavesTheFormatFillAndNoVerifyReadsNothing) {
    TempDir dir;
    const std::string disk = dir.Path("a.img");
    // The old diskette is a 1.44M image of zeros. Formatting it as 720K must shorten the file to
    // 737,280 bytes as well as replace each zero with the fill byte.
    WriteBytes(disk, std::vector<uint8_t>(1474560, 0x00));
    const RunResult r =
        RunKovaWith({"KOVA_DRIVE_A=file:" + disk, "KOVA_MEDIA_LOG=" + dir.Path("log")},
                    {"format", "-q", "a:", "--format", "720K", "--no-filesystem", "--no-verify"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(ReadBytes(disk) == std::vector<uint8_t>(737280, 0xF6));
    // One log line for each track: 80 cylinders times 2 heads make 160.
    EXPECT_EQ(CountLogLines(dir.Path("log"), "format"), 160);
    EXPECT_EQ(CountLogLines(dir.Path("log"), "read"), 0);
}

// Says is a fragment of the error line, not the whole of it. In these rows exit 1 goes with
// options that are wrong in themselves, and exit 6 with a drive or diskette that cannot do what
// was asked.
struct RefusedCase {
    const char* Name;
    const char* DriveFlags;
    const char* Faults;  // "" for none
    std::vector<std::string> Options;
    int Exit;
    const char* Says;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class FormatRefused : public testing::TestWithParam<RefusedCase> {};

// Each is one line and a nonzero exit, and the diskette keeps every byte.
TEST_P(FormatRefused, NothingIsWritten) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.Path("a.img");
    // This is a 720K diskette of 0xE5, a different byte from the 0xF6 that formatting leaves, so
    // even a format without a filesystem would show in the comparison below.
    const std::vector<uint8_t> before(737280, 0xE5);
    WriteBytes(disk, before);
    std::string entry = "KOVA_DRIVE_A=file:" + disk + c.DriveFlags;
    // The fault file is written before kova starts, since the drive entry only names it. Rows
    // without faults get an entry with no faults key at all.
    if (*c.Faults) {
        WriteText(dir.Path("faults"), c.Faults);
        entry += ",faults=" + dir.Path("faults");
    }
    std::vector<std::string> args = {"format", "-q", "a:"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const RunResult r = RunKovaWith({entry, "KOVA_MEDIA_LOG=" + dir.Path("log")}, args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    // Counting newlines proves that the error is exactly one finished line, with no second message
    // after it.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_TRUE(ReadBytes(disk) == before);
    // Only write lines are counted. The row whose drive refuses the format gets as far as a format
    // command, so a count of format lines would not suit every row.
    EXPECT_EQ(CountLogLines(dir.Path("log"), "write"), 0);
}

// Several rows sit just past a limit: the long label has 12 characters where 11 are allowed, and
// 80x2x21 makes 1,720,320 bytes, which no standard format has. Where DriveFlags is empty the drive
// is the default 1.44M one, hence the wording of the 2.88M refusal.
INSTANTIATE_TEST_SUITE_P(
    BadInput, FormatRefused,
    testing::Values(
        RefusedCase{
            "UnknownName", "", "", {"--format", "1.7M"}, 1, "no diskette format is called '1.7M'"},
        RefusedCase{"TooDenseForTheDrive",
                    "",
                    "",
                    {"--format", "2.88M"},
                    6,
                    "a 1.44M drive cannot format 2.88M"},
        RefusedCase{"HighDensityOnA720KDrive",
                    ",type=2",
                    "",
                    {"--format", "1.44M"},
                    6,
                    "a 720K drive cannot format 1.44M"},
        RefusedCase{"EightyCylindersOnA360KDrive",
                    ",type=0",
                    "",
                    {"--format", "720K"},
                    6,
                    "has 40 cylinders"},
        RefusedCase{"NoStandardSizeOnAVirtualDiskette",
                    "",
                    "",
                    {"--geometry", "80x2x21"},
                    6,
                    "a virtual diskette holds a standard format"},
        RefusedCase{"BadGeometry", "", "", {"--geometry", "80x2"}, 1, "--geometry wants CxHxS"},
        RefusedCase{"FormatAndGeometry",
                    "",
                    "",
                    {"--format", "720K", "--geometry", "80x2x9"},
                    1,
                    "not both"},
        RefusedCase{"LabelWithAForbiddenCharacter",
                    "",
                    "",
                    {"--label", "A*B"},
                    1,
                    "DOS does not allow '*'"},
        RefusedCase{"LabelTooLong", "", "", {"--label", "ABCDEFGHIJKL"}, 1, "longer than 11"},
        RefusedCase{
            "LabelWithAControlCharacter", "", "", {"--label", "A\tB"}, 1, "control character"},
        RefusedCase{"BadSerial", "", "", {"--serial", "12345"}, 1, "--serial wants 8 hexadecimal"},
        RefusedCase{"LabelWithoutFilesystem",
                    "",
                    "",
                    {"--no-filesystem", "--label", "X"},
                    1,
                    "--no-filesystem leaves out"},
        RefusedCase{"WriteProtected", ",ro", "", {"--format", "720K"}, 6, "write-protected"},
        RefusedCase{
            "EmptyDrive", ",empty", "", {"--format", "720K"}, 6, "no diskette in the drive"},
        // A USB drive that does not list the format answers its first format so.
        RefusedCase{"DriveCannotFormat",
                    "",
                    "format code=50\n",
                    {"--format", "720K"},
                    6,
                    "not supported by this drive"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

TEST(FormatCommand, RefusesWhatIsNoDisketteDrive) {
    // A fixed disk and a letter with no drive behind it give the same exit code, 6. Leaving the
    // drive out altogether is a mistake in the command line and gives 1.
    const RunResult fixed = RunKovaWith({"KOVA_DRIVE_C=fixed"}, {"format", "c:"});
    EXPECT_EQ(fixed.ExitCode, 6) << fixed.Err;
    const RunResult none = RunKovaWith({"KOVA_DRIVE_C=fixed"}, {"format", "d:"});
    EXPECT_EQ(none.ExitCode, 6) << none.Err;
    EXPECT_EQ(RunKova({"format"}).ExitCode, 1);
}

// Geometries of no standard format get parameters that fsck.fat accepts, and
// sectors too small for a boot sector are refused.
TEST(EmptyFat12, OtherGeometriesMakeValidFilesystems) {
    if (!HaveFatTools()) GTEST_SKIP() << "fsck.fat (dosfstools) or mdir (mtools) is missing";
    TempDir dir;
    const struct {
        uint16_t Bytes, Sectors, Heads, Cylinders;
    } geometries[] = {{512, 21, 2, 80}, {512, 18, 2, 82}, {512, 10, 2, 80},
                      {512, 10, 1, 40}, {1024, 5, 2, 80}, {512, 36, 2, 84}};
    for (const auto& g : geometries) {
        tools::EmptyFat12 fs;
        // The order is bytes, sectors, heads, cylinders, the reverse of the CxHxS that --geometry
        // takes.
        fs.Bpb = tools::Fat12Parameters(g.Bytes, g.Sectors, g.Heads, g.Cylinders);
        // An empty string means the parameters are accepted. The check comes before
        // MakeEmptyFat12, so no filesystem is built from refused parameters.
        ASSERT_EQ(tools::CheckFat12Parameters(fs.Bpb), "") << g.Sectors << "x" << g.Bytes;
        fs.Label = "OTHER";
        // The name holds only the sectors per track, so the two geometries of 10 sectors share
        // g10.img. That works because each image is checked before the next one is written.
        const std::string path = dir.Path("g" + std::to_string(g.Sectors) + ".img");
        WriteBytes(path, tools::MakeEmptyFat12(fs));
        EXPECT_EQ(ReadBytes(path).size(), std::size_t{g.Bytes} * g.Sectors * g.Heads * g.Cylinders);
        const ProcessResult fsck = RunTool({"fsck.fat", "-n", path});
        EXPECT_EQ(fsck.ExitCode, 0) << g.Cylinders << "x" << g.Heads << "x" << g.Sectors << "x"
                                    << g.Bytes << ": " << fsck.Out << fsck.Err;
    }
    // The total here is 655,360 bytes, as much as the 640K format, but a sector of 256 bytes
    // cannot hold a boot sector whose signature ends at byte 511.
    EXPECT_NE(tools::CheckFat12Parameters(tools::Fat12Parameters(256, 16, 2, 80)), "");
}

TEST(EmptyFat12, LabelsAndSerialsAsDosKeepsThem) {
    std::string label;
    // Letters are raised to capitals and blanks at the end are dropped; a blank at the start,
    // tried below, is refused instead.
    EXPECT_EQ(tools::CheckVolumeLabel("my disk  ", label), "");
    EXPECT_EQ(label, "MY DISK");
    // Two UTF-8 bytes become one byte of the code page. The accented letter keeps its lower case
    // while the plain letters before it are raised.
    EXPECT_EQ(tools::CheckVolumeLabel("caf\xC3\xA9", label), "");  // é is 0x82 in code page 850
    EXPECT_EQ(label, "CAF\x82");
    EXPECT_NE(tools::CheckVolumeLabel(" LEADING", label), "");
    EXPECT_NE(tools::CheckVolumeLabel("\xE2\x82\xAC", label), "");  // the euro sign: not in 850
    // DOS's serial of 21 December 2026, 11:16:05.50: 0C15+0532, 0B10+07EA.
    tools::DosMoment m{2026, 12, 21, 11, 16, 5, 50};
    // Each half is a 16-bit sum of byte pairs. Month 12 and day 21 give 0C15, 5 seconds and 50
    // hundredths give 0532, together 1147. Hour 11 and minute 16 give 0B10, the year 2026 is 07EA,
    // together 12FA.
    EXPECT_EQ(tools::SerialText(tools::DosVolumeSerial(m)), "1147-12FA");
}

}  // namespace
}  // namespace kovatest

// kova write onto virtual diskettes with faults injected: what reaches the
// diskette, the exit code, and what the user is told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// 80 x 2 x 18 x 512 = 1474560, which makes 160 tracks, the number the format counts below refer
// to.
constexpr std::size_t k144 = 1474560;
constexpr std::size_t k720 = 737280;

struct WriteCase {
    const char* Name;
    std::size_t DisketteBytes;  // 0: blank (no file); else a formatted diskette of that size
    // Joined to the file name as it stands, so it needs its own leading comma, as in ",ro".
    const char* Flags;          // appended to the drive entry
    const char* Faults;         // faults file, "" for none
    std::vector<std::string> Options;
    int Exit;
    const char* Says;  // in standard error or output
    // Whether the diskette file equals the source byte for byte after the run. This is separate
    // from the exit code: a track that was written but could not be verified leaves it true with
    // exit code 7.
    bool ImageOnDiskette;
    int Formats;  // format lines in the media log, -1: any
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.Name; }

class WriteToVirtualDiskette : public testing::TestWithParam<WriteCase> {};

// Sets up one virtual drive, runs a single write, then checks exit code, message, diskette content
// and, where the row asks for it, the number of format lines in the log.
TEST_P(WriteToVirtualDiskette, Case) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> image = SampleBytes(k144, 14);
    WriteBytes(dir.Path("src.img"), image);
    const std::string disk = dir.Path("a.img");
    // The 0xE5 filling differs from the sample image, so a diskette that was left alone cannot
    // pass for a written one. With 0 no file is made, which is how a blank diskette is set up.
    if (c.DisketteBytes) WriteBytes(disk, std::vector<uint8_t>(c.DisketteBytes, 0xE5));
    std::string entry = "KOVA_DRIVE_A=file:" + disk + c.Flags;
    // Without fault rules neither the file nor the faults= part of the entry is made.
    if (*c.Faults) {
        WriteText(dir.Path("faults"), c.Faults);
        entry += ",faults=" + dir.Path("faults");
    }
    std::vector<std::string> args = {"write", dir.Path("src.img"), "a:"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const RunResult r = RunKovaWith({entry, "KOVA_MEDIA_LOG=" + dir.Path("log")}, args);

    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE((r.Err + r.Out).find(c.Says), std::string::npos) << r.Err << r.Out;
    EXPECT_EQ(ReadBytes(disk) == image, c.ImageOnDiskette);
    if (c.Formats >= 0) {
        EXPECT_EQ(CountLogLines(dir.Path("log"), "format"), c.Formats);
    }
}

const std::vector<std::string> kNone;

// Faults with times=N wear off and must end in success; those without it go on, so the track is
// given up or the run stops. In NoVerifyReadsNothingBack, skip=1 lets the first read pass and
// fails later ones, so success shows that no track was read back. Formatting a whole diskette logs
// 80 x 2 = 160 lines.
INSTANTIATE_TEST_SUITE_P(
    Faults, WriteToVirtualDiskette,
    testing::Values(
        WriteCase{"BlankDisketteIsFormatted", 0, "", "", kNone, 0, "160 tracks (formatted)", true,
                  160},
        WriteCase{"SameFormatIsNotFormatted", k144, "", "", kNone, 0, "0 retries, checksum", true,
                  0},
        WriteCase{"WrongFormatIsFormatted", k720, "", "", kNone, 0, "(formatted)", true, 160},
        WriteCase{"FormatOptionFormatsEveryTrack",
                  k144,
                  "",
                  "",
                  {"--format"},
                  0,
                  "(formatted)",
                  true,
                  160},
        WriteCase{"RecoveredWriteError", k144, "", "write c=3 h=1 code=30 times=1\n", kNone, 0,
                  "1 retry, checksum", true, -1},
        WriteCase{"ReadBackErrorIsRetried", k144, "", "read c=7 h=0 code=30 times=2\n", kNone, 0,
                  "verified", true, -1},
        WriteCase{"GivenUpTrackNamesItsPlace", k144, "", "write c=5 h=0 code=31\n", kNone, 7,
                  "cylinder 5 head 0 given up after three passes", false, -1},
        WriteCase{"UnverifiedTrackIsGivenUp", k144, "", "read c=9 h=1 code=30\n", kNone, 7,
                  "cylinder 9 head 1 given up", true, -1},
        WriteCase{"NoVerifyReadsNothingBack",
                  k144,
                  "",
                  "read skip=1 code=30\n",
                  {"--no-verify"},
                  0,
                  "not verified",
                  true,
                  0},
        WriteCase{"WriteProtected", k144, ",ro", "", kNone, 6, "write-protected", false, 0},
        WriteCase{"EmptyDrive", k144, ",empty", "", kNone, 6, "no diskette in the drive", false, 0},
        WriteCase{"FormatThatAlwaysFails", 0, "", "format code=27\n", kNone, 6,
                  "stopped at cylinder 0 head 0", false, -1}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.Name); });

// The file is built with "Secret" and opened with "secret", so the test also holds the rule that
// case does not matter in a password.
TEST(WriteCommand, WritesTheImageOfASelfRestoringFileAndChecksIt) {
    TempDir dir;
    const std::vector<uint8_t> image = SampleBytes(k720, 3);
    WriteBytes(dir.Path("disk.img"), image);
    const RunResult built = RunKova(
        {"build", "-q", "-o", dir.Path("disk.exe"), dir.Path("disk.img"), "--password", "Secret"});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    // No file is made for this drive, so each write starts on a blank diskette.
    const std::string drive = "KOVA_DRIVE_B=file:" + dir.Path("b.img");

    const RunResult noPassword = RunKovaWith({drive}, {"write", dir.Path("disk.exe"), "b:"});
    EXPECT_EQ(noPassword.ExitCode, 4) << noPassword.Err;
    // The missing password must be noticed before the drive is touched, so no diskette file may
    // appear.
    EXPECT_FALSE(Exists(dir.Path("b.img")));

    const RunResult written =
        RunKovaWith({drive}, {"write", dir.Path("disk.exe"), "b:", "--password", "secret"});
    EXPECT_EQ(written.ExitCode, 0) << written.Err;
    EXPECT_EQ(ReadBytes(dir.Path("b.img")), image);

    // The same file on standard input.
    std::remove(dir.Path("b.img").c_str());
    // A shell is used to redirect the file to standard input, which the lone "-" selects. The
    // result must be the same image as from the named file.
    const RunResult piped =
        RunProgram("sh", {"-c", drive + " " KOVA_BINARY " write -q - b: --password secret < " +
                                    dir.Path("disk.exe")});
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_EQ(ReadBytes(dir.Path("b.img")), image);
}

TEST(WriteCommand, RefusesWhatIsNoDisketteDrive) {
    TempDir dir;
    WriteBytes(dir.Path("src.img"), SampleBytes(k144, 1));
    // c: is declared a fixed disk and d: has no entry; both are drive names that cannot be used,
    // hence 6. "7" is not accepted as a drive at all and counts as a usage error, 1.
    const std::pair<const char*, int> cases[] = {{"c:", 6}, {"d:", 6}, {"7", 1}};
    for (const auto& [drive, exit] : cases) {
        const RunResult r =
            RunKovaWith({"KOVA_DRIVE_C=fixed"}, {"write", dir.Path("src.img"), drive});
        EXPECT_EQ(r.ExitCode, exit) << drive << ": " << r.Err;
    }
}

}  // namespace
}  // namespace kovatest

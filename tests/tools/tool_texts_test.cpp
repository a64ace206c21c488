// The tool's own words, one row a wording: drive letters, counted nouns,
// articles, format names in any case, files that are no image at all, and the
// stub's default place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tools/commands/commands.h"

namespace kovatest {
namespace {

// 40 cylinders of one head with 8 sectors of 512 bytes: 40 x 1 x 8 x 512 = 163840.
constexpr std::size_t k160 = 163840;
// 80 cylinders of two heads with 9 sectors of 512 bytes: 80 x 2 x 9 x 512 = 737280.
constexpr std::size_t k720 = 737280;

// One run of kova and what it must say. Prepare gets the row's own directory, so rows may reuse
// file names without meeting each other's files.
struct TextRow {
    const char* Name;
    // Prepares the files in `dir`; returns the environment and kova's arguments.
    std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(const TempDir&)>
        Prepare;
    int Exit;
    // A fragment to be found, not the whole output, so a row can stop where a temporary path or a
    // varying number would follow.
    const char* Says;  // in standard output and error, one after the other
};

void PrintTo(const TextRow& row, std::ostream* out) { *out << row.Name; }

using Env = std::vector<std::string>;
using Args = std::vector<std::string>;

// A self-restoring file of a 720K image at dir/disk.exe.
std::string Built(const TempDir& dir) {
    // The image and the self-restoring file both stay in the directory. A failed build is recorded
    // without stopping, so the path comes back even when there is no file behind it.
    WriteBytes(dir.Path("disk.img"), SampleBytes(k720, 5));
    const RunResult r = RunKova({"build", "-q", "-o", dir.Path("disk.exe"), dir.Path("disk.img")});
    if (r.ExitCode != 0) ADD_FAILURE() << r.Err;
    return dir.Path("disk.exe");
}

// An ImageDisk file of that image at dir/disk.imd, made with an upper-case --format name.
std::string ImageDisk(const TempDir& dir) {
    // Calls Built first, so disk.img and disk.exe appear beside disk.imd.
    const RunResult r =
        RunKova({"extract", "-q", "--format", "IMD", Built(dir), dir.Path("disk.imd")});
    if (r.ExitCode != 0) ADD_FAILURE() << r.Err;
    return dir.Path("disk.imd");
}

// Each Name becomes part of a test name, so it must be unique and made of letters and digits only.
const TextRow TextRows[] = {
    {"NoSuchDriveLetterPointsToAVirtualDiskette",
     [](const TempDir& d) {
         // The drive is given in lower case and must be named in upper case: a: becomes "A:" both
         // in the message and in the suggested KOVA_DRIVE_A.
         return std::pair{Env{"KOVA_DRIVE_A=none"}, Args{"read", "a:", "-o", d.Path("out.img")}};
     },
     6,
     "kova: A: no such drive\nkova: a file can stand in for a diskette drive: "
     "KOVA_DRIVE_A=file:floppy.img (see kova(1), ENVIRONMENT)\n"},
    {"NoSuchDriveNamesItsOwnLetter",
     [](const TempDir& d) {
         WriteBytes(d.Path("disk.img"), SampleBytes(k720, 1));
         // No entry is set for the drive, and the suggestion must carry the letter asked for, not
         // a fixed A.
         return std::pair{Env{}, Args{"write", d.Path("disk.img"), "q:"}};
     },
     6, "kova: Q: no such drive\nkova: a file can stand in for a diskette drive: KOVA_DRIVE_Q="},
    {"NoSuchDevicePathTakesOneColon",
     [](const TempDir& d) {
         WriteBytes(d.Path("disk.img"), SampleBytes(k720, 1));
         // The path lies in the temporary directory, so the expected text starts at its last
         // slash. A second colon after the name would break the match.
         return std::pair{Env{}, Args{"write", d.Path("disk.img"), d.Path("no-such-device")}};
     },
     6, "/no-such-device: no such drive\n"},
    {"DrivesWithoutADisketteDrivePointToAVirtualDiskette",
     [](const TempDir&) {
         // With both drives switched off the list is empty, which is an answer and not an error:
         // the exit code is 0.
         return std::pair{Env{"KOVA_DRIVE_A=none", "KOVA_DRIVE_B=none"}, Args{"drives"}};
     },
     0, "kova: no diskette drive; a file can stand in for a diskette drive: KOVA_DRIVE_A="},
    {"OneRetryIsOneRetry",
     [](const TempDir& d) {
         WriteBytes(d.Path("disk.img"), SampleBytes(k720, 2));
         WriteBytes(d.Path("a.img"), std::vector<uint8_t>(k720, 0));
         // The fault strikes once, so the second write of cylinder 3 head 1 succeeds and the run
         // ends with 0. The space before "1 retry" in the expected text keeps a count such as 11
         // from matching, and the comma after it rules out a plural.
         WriteText(d.Path("faults"), "write c=3 h=1 code=30 times=1\n");
         return std::pair{
             Env{"KOVA_DRIVE_A=file:" + d.Path("a.img") + ",faults=" + d.Path("faults")},
             Args{"write", d.Path("disk.img"), "a:"}};
     },
     0, " 1 retry, checksum"},
    {"OneUnreadableSectorIsOneSector",
     [](const TempDir& d) {
         WriteBytes(d.Path("a.img"), SampleBytes(k720, 3));
         // Four whole-track reads fail, then sector 1 fails both its tries.
         WriteText(d.Path("faults"), "read c=6 h=1 code=30 times=6\n");
         return std::pair{
             Env{"KOVA_DRIVE_A=file:" + d.Path("a.img") + ",faults=" + d.Path("faults")},
             Args{"read", "a:", "-o", d.Path("out.img")}};
     },
     7, ", 1 unreadable sector, checksum"},
    {"OneHeadAndOneSectorAFat",
     [](const TempDir& d) {
         // All zeros means no boot sector to read a layout from, so the size has to give it:
         // 163840 / 512 = 320 sectors, or 40 x 1 x 8.
         WriteBytes(d.Path("disk.img"), std::vector<uint8_t>(k160, 0));
         const RunResult r = RunKova({"build", "-q", "-o", d.Path("disk.exe"), d.Path("disk.img")});
         if (r.ExitCode != 0) ADD_FAILURE() << r.Err;
         return std::pair{Env{}, Args{"info", d.Path("disk.exe")}};
     },
     0,
     "160K 5.25-inch, 40 cylinders, 1 head, 8 sectors of 512 bytes\n"
     "Image size:        163840 bytes (320 sectors)\n"
     "Device parameters: type 0, attributes 0x0006, media 0xFE, 1 sector per cluster, 1 "
     "reserved, 2 FATs of 1 sector, 64 root entries\n"},
    {"AnImageDiskArchive",
     [](const TempDir& d) {
         // ImageDisk runs while the arguments are being put together, so the archive exists before
         // the run under test. 80x2x9 is the very layout of the 720K image: the option is refused
         // for being given at all, not for disagreeing.
         return std::pair{
             Env{}, Args{"build", "-o", d.Path("x.exe"), ImageDisk(d), "--geometry", "80x2x9"}};
     },
     1, "disk.imd is an ImageDisk archive, which gives its own geometry"},
    {"FormatNamesInAnyCase",
     [](const TempDir& d) {
         // Without -q, since the line looked for is the one -q would be expected to silence.
         return std::pair{Env{}, Args{"extract", "--format", "Raw", Built(d), d.Path("back.img")}};
     },
     0, "kova: wrote "},
    {"AnUnknownFormatNameIsShownAsGiven",
     [](const TempDir& d) {
         // The name must come back in the capitals it was typed in, although known names match in
         // any case.
         return std::pair{Env{}, Args{"extract", "--format", "HFE", Built(d), d.Path("back.img")}};
     },
     1,
     "kova: --format HFE: expected one of raw, imd, dsk, edsk, teledisk, copyqm, "
     "ldbs, cfi, apridisk, qrst (see kova extract --help)"},
    {"AMissingOutputIsSaidOnce",
     [](const TempDir& d) {
         WriteBytes(d.Path("disk.img"), SampleBytes(k720, 4));
         return std::pair{Env{}, Args{"build", d.Path("disk.img")}};
     },
     1, "kova: -o OUT is required (see kova build --help)\n"},
    {"AQrstFileTakesOnlyTheFormatsItsHeaderNames",
     [](const TempDir& d) {
         // 80 x 2 x 8 x 512 = 655360, a layout that is read without trouble but is not in the list
         // of the target format. The exit code is therefore 2, not the 1 of a wrong option.
         WriteBytes(d.Path("disk.img"), std::vector<uint8_t>(655360, 0));
         return std::pair{Env{}, Args{"convert", d.Path("disk.img"), d.Path("disk.qrst")}};
     },
     2, "holds only 160K, 180K, 320K, 360K, 720K, 1.2M and 1.44M diskettes, not 80x2x8x512\n"},
    {"AnEmptyFileIsNoImageForInfo",
     [](const TempDir& d) {
         WriteBytes(d.Path("empty"), {});
         // info also accepts self-restoring files, so its message names one kind of file more than
         // that of build for the same empty input.
         return std::pair{Env{}, Args{"info", d.Path("empty")}};
     },
     2, "empty is no self-restoring file, no archive and no diskette image: it is empty\n"},
    {"AnEmptyFileIsNoImageForBuild",
     [](const TempDir& d) {
         WriteBytes(d.Path("empty"), {});
         return std::pair{Env{}, Args{"build", "-o", d.Path("x.exe"), d.Path("empty")}};
     },
     2, "empty is no archive and no diskette image: it is empty\n"},
    {"ATextIsNoImage",
     [](const TempDir& d) {
         // The sentence has 34 characters, so the loop stops after 148 of them at 5032 bytes:
         // several sectors long, yet no multiple of 512.
         std::string text;
         while (text.size() < 5000) text += "A text file is no diskette image. ";
         WriteText(d.Path("notes.txt"), text);
         return std::pair{Env{}, Args{"info", d.Path("notes.txt")}};
     },
     2,
     "notes.txt is no self-restoring file, no archive and no diskette image of a known "
     "geometry: no FAT boot sector (sector 0 does not start with a jump), and "},
    {"TheHelpGivesTheInstalledStubPath",
     [](const TempDir&) {
         // The expected text runs across a line break and its indent, so the wrapping of the help
         // is checked along with the words.
         return std::pair{Env{}, Args{"build", "--help"}};
     },
     0, "(default: kova-stub\n                         beside kova, else ../lib/kova/kova-stub"},
};

class ToolTexts : public testing::TestWithParam<TextRow> {};

TEST_P(ToolTexts, Say) {
    const TextRow& row = GetParam();
    TempDir dir;
    // Prepare must come before the run, as it creates the files the arguments name. The directory
    // lives until the end of the test, after kova has finished.
    const auto [env, args] = row.Prepare(dir);
    const RunResult r = RunKovaWith(env, args);
    EXPECT_EQ(r.ExitCode, row.Exit) << r.Out << r.Err;
    // Both streams are searched as one string, so a row does not check which of them the text went
    // to.
    EXPECT_NE((r.Out + r.Err).find(row.Says), std::string::npos) << r.Out << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Rows, ToolTexts, testing::ValuesIn(TextRows),
                         [](const testing::TestParamInfo<TextRow>& info) {
                             return std::string(info.param.Name);
                         });

// Every command says a wrong option with one "kova: " before it, and names
// itself only where it points to its help.
TEST(ToolTexts, EachCommandPrefixesItsErrorsOnce) {
    // Walks the program's own command table, so a command added there is tested without a new row
    // here.
    for (const tools::Command& command : tools::Commands()) {
        SCOPED_TRACE(command.name);
        // The wrong option stands alone, without the files a command may need, so it must be
        // reported ahead of anything missing.
        const RunResult r = RunKova({command.name, "--no-such-option"});
        EXPECT_EQ(r.ExitCode, 1);
        // Compares the whole of standard error, so a doubled prefix or an extra line fails.
        EXPECT_EQ(r.Err, std::string("kova: unknown option --no-such-option (see kova ") +
                             command.name + " --help)\n");
    }
}

// An installed kova (PREFIX/bin/kova) finds its stub in PREFIX/lib/kova, as its help says.
TEST(StubPath, AnInstalledKovaFindsItsStubUnderLib) {
    TempDir prefix;
    namespace fs = std::filesystem;
    fs::create_directories(prefix.Path("bin"));
    fs::create_directories(prefix.Path("lib/kova"));
    fs::copy_file(KOVA_BINARY, prefix.Path("bin/kova"));
    // The stub is put only under lib, not beside the copied kova, so the build can succeed only
    // through the second place the help names.
    fs::copy_file(KOVA_STUB, prefix.Path("lib/kova/kova-stub"));
    WriteBytes(prefix.Path("disk.img"), SampleBytes(k720, 8));
    // Runs the copy by its path in the new prefix, because the search starts from where the
    // running program lies.
    const RunResult built =
        RunProgram(prefix.Path("bin/kova"),
                   {"build", "-q", "-o", prefix.Path("disk.exe"), prefix.Path("disk.img")});
    EXPECT_EQ(built.ExitCode, 0) << built.Err;
    EXPECT_TRUE(Exists(prefix.Path("disk.exe")));
}

}  // namespace
}  // namespace kovatest

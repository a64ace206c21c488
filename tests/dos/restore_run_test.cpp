// Whole restores: a self-restoring file made by `kova build` runs in a
// subprocess with scripted keys on standard input, a virtual diskette, a
// faults file and KOVA_TONES; the diskette bytes, the console text, the tones
// and the exit code are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/checksum.h"
#include "tests/image/damaged_files.h"
#include "tests/image/record_stream_edit.h"
#include "tests/support/fat_image.h"
#include "tests/support/files.h"
#include "tests/support/outcome_rows.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/selfrestoring/default_messages.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) { return kovatest::ReadText(p.string()); }

void WriteFile(const fs::path& p, const std::string& bytes) {
    kovatest::WriteText(p.string(), bytes);
}

// Runs a program in the suite's folder; a death by a signal is reported as a
// shell reports it, 128 + the signal.
kovatest::ProcessResult RunIn(const fs::path& dir, const std::vector<std::string>& argv,
                              const kovatest::Environment& env = {},
                              const std::optional<std::string>& input = std::nullopt) {
    kovatest::ProcessResult run = kovatest::RunProcess(argv, env, input, std::chrono::seconds(60),
                                                       {.Directory = dir.string()});
    if (run.ExitCode < 0) run.ExitCode = 128 - run.ExitCode;
    return run;
}

// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

const std::vector<std::string>& Texts() { return tools::DefaultMessagesUtf8(); }

// Temporary files of an output left in a folder.
int PartialFiles(const fs::path& dir) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".partial-") != std::string::npos) ++found;
    return found;
}

mode_t Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct RunResult {
    int Exit = -1;
    std::string Out, Err, Tones, Log;
};

class RestoreRun : public ::testing::Test {
protected:
    static std::optional<kovatest::TempDir> Temp;
    static fs::path Dir;
    static std::string Source;  // the FAT12 1.44M diskette the files were made from
    static uint16_t Checksum;
    static std::size_t ImageOffset;  // of disk.exe and locked.exe alike
    static std::string Other;        // a formatted 1.44M diskette holding other files

    // A failure here is kept and fails every test in SetUp: a fault in a
    // suite's set-up must not pass as skipped tests.
    static std::string SuiteError;

    static void SetUpTestSuite() { SuiteError = MakeFiles(); }

    static std::string MakeFiles() {
        Temp.emplace();
        Dir = Temp->Path();
        const fs::path src = Dir / "source.img";
        const std::string readme = "A file on the diskette.\r\n";
        const std::string unmade = kovatest::MakeFatImage(
            src.string(), 1440, kovatest::Formatter::MkfsFat,
            {{"README.TXT", std::vector<uint8_t>(readme.begin(), readme.end())},
             {"DATA.BIN", std::vector<uint8_t>(40000, 'x')}},
            Dir.string());
        if (!unmade.empty()) return unmade;
        Source = ReadFile(src);
        if (Source.size() != 1474560u) return "the FAT12 diskette is not 1.44 MB";
        Checksum = image::ChecksumOf(Source.data(), Source.size());
        const std::string letter = "Another diskette's letter.\r\n";
        const std::string otherUnmade = kovatest::MakeFatImage(
            (Dir / "other.img").string(), 1440, kovatest::Formatter::Mformat,
            {{"LETTER.TXT", std::vector<uint8_t>(letter.begin(), letter.end())},
             {"TABLE.DAT", std::vector<uint8_t>(70000, 'o')}},
            Dir.string());
        if (!otherUnmade.empty()) return otherUnmade;
        Other = ReadFile(Dir / "other.img");
        WriteFile(Dir / "label.txt", "LABEL ONE");
        WriteFile(Dir / "message.txt", "HELLO USER");
        WriteFile(Dir / "refs.txt", "REF TEXT");
        const auto build = [](const std::string& more) {
            return RunIn(Dir, Words(std::string(KOVA_TOOL) + " build -q --stub " + KOVA_STUB +
                                    " --label label.txt --message message.txt"
                                    " --references refs.txt " +
                                    more))
                       .ExitCode == 0;
        };
        if (!build("-o disk.exe source.img")) return "kova build failed";
        if (!build("--password Secret7 -o locked.exe source.img"))
            return "kova build --password failed";
        WriteFile(Dir / "umlaut.txt",
                  "M\xC3\xA4"
                  "dchen7\n");  // UTF-8, as a user's editor saves it
        if (!build("--password-file umlaut.txt -o umlaut.exe source.img"))
            return "kova build --password-file failed";
        // A diskette of noise: its stream is stored blocks, in which a flipped
        // byte is a flipped byte of the data.
        std::mt19937 noise(19);
        std::string noiseBytes(testimage::NoiseDisketteBytes, '\0');
        for (char& c : noiseBytes) c = static_cast<char>(noise());
        WriteFile(Dir / "noise.img", noiseBytes);
        if (!build("-o noise.exe noise.img")) return "kova build of the noise diskette failed";
        // A copy whose header carries another checksum than its data give.
        std::string file = ReadFile(Dir / "disk.exe");
        const kovatest::ProcessResult info = RunIn(Dir, {KOVA_TOOL, "info", "disk.exe"});
        if (info.ExitCode != 0) return "kova info failed";
        const std::string text = info.Out;
        const std::size_t at = text.find("Image offset:");
        if (at == std::string::npos) return "kova info shows no image offset";
        const std::size_t offset = std::stoul(text.substr(text.find('(', at) + 1));
        ImageOffset = offset;
        file[offset + 36] = static_cast<char>(file[offset + 36] ^ 0x5A);
        WriteFile(Dir / "badsum.exe", file);
        fs::permissions(Dir / "badsum.exe", fs::perms::owner_all);
        return "";
    }
    static void TearDownTestSuite() { Temp.reset(); }

    void SetUp() override {
        ASSERT_TRUE(SuiteError.empty()) << SuiteError;
        for (const char* f : {"a.img", "out.txt", "err.txt", "tones.txt", "media.log", "faults.txt",
                              "keys.txt", "lpt1.txt", "lpt2.txt", "OUT.IMG"})
            fs::remove(Dir / f);
    }

    // Writes the diskette the drive holds: the source, other bytes, or none.
    void Diskette(const std::string& bytes) { WriteFile(Dir / "a.img", bytes); }

    RunResult Restore(const std::string& args, const std::string& keys,
                      std::map<std::string, std::string> env = {},
                      const std::string& file = "disk.exe") {
        if (!env.count("KOVA_DRIVE_A")) env["KOVA_DRIVE_A"] = "file:a.img";
        env.insert({{"PATH", "/usr/bin:/bin"},
                    {"KOVA_SYSTEM", "dos"},
                    {"KOVA_TONES", "tones.txt"},
                    {"KOVA_MEDIA_LOG", "media.log"}});
        std::vector<std::string> argv = Words(args);
        argv.insert(argv.begin(), "./" + file);
        const kovatest::ProcessResult process =
            RunIn(Dir, argv, {.Set = env, .Inherit = false}, keys);
        RunResult run;
        run.Exit = process.ExitCode;
        run.Out = process.Out;
        run.Err = process.Err;
        run.Tones = ReadFile(Dir / "tones.txt");
        run.Log = ReadFile(Dir / "media.log");
        return run;
    }

    static std::string Banner() {
        std::string b;
        for (int i = 6; i <= 10; ++i) b += Texts()[i];
        return b + "\nImage for a 1474560 bytes diskette";
    }
    static std::string Headings() {
        return "\n" + Texts()[30] + "\nLABEL ONE\n" + Texts()[32] + "\nREF TEXT\n" + Texts()[31] +
               "\nHELLO USER";
    }
    static std::string Prefixed(int index) { return "\nKOVA -   " + Texts()[index] + "\n"; }
    static std::string ChecksumLine(uint16_t expected, uint16_t actual) {
        char line[100];
        std::snprintf(line, sizeof line,
                      "\nKOVA -   Expected/Actual CheckSum are:  X\"%04X\", X\"%04X\"", expected,
                      actual);
        return line;
    }
    static std::string Success() { return "\n" + Texts()[33] + "\n"; }
    static std::string Prompt(char letter = 'A') {
        std::string p = Texts()[0];
        p.replace(p.find("%s"), 2, std::string(1, letter) + ":");
        return p;
    }
    static std::string PercentLines() {
        std::string p;
        for (unsigned c = 0; c < 80; ++c)
            for (int h = 0; h < 2; ++h) {
                unsigned v = (c + 1) * 100 / 80;
                if (v > 98) v = 100;
                char line[32];
                std::snprintf(line, sizeof line, "\r%03u percent copied", v);
                p += line;
            }
        return p;
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }
    std::string DisketteBytes() { return ReadFile(Dir / "a.img"); }
};

std::optional<kovatest::TempDir> RestoreRun::Temp;
fs::path RestoreRun::Dir;
std::string RestoreRun::SuiteError;
std::string RestoreRun::Source;
uint16_t RestoreRun::Checksum = 0;
std::size_t RestoreRun::ImageOffset = 0;
std::string RestoreRun::Other;

const char* const SuccessTones = "224 100\n448 100\n";
const char* const FailureTones = "224 100\n112 300\n";

TEST_F(RestoreRun, MatchingFormattedDisketteIsWrittenAndReadBack) {
    Diskette(std::string(1474560, '\xF6'));
    const RunResult run = Restore("", "\r");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, Banner() + Headings() + ChecksumLine(Checksum, Checksum) + Success());
    EXPECT_EQ(run.Err, Prompt() + PercentLines());
    EXPECT_EQ(run.Tones, SuccessTones);
    EXPECT_TRUE(DisketteBytes() == Source);
    EXPECT_EQ(Count(run.Log, "format A:"), 0u);
    EXPECT_EQ(Count(run.Log, "write A:"), 160u);
    EXPECT_EQ(Count(run.Log, "read A:"), 161u);  // the first track once more before writing
}

TEST_F(RestoreRun, DisketteLetterTypedAndAnExtendedKeyThroughThePipe) {
    Diskette(std::string(1474560, '\xF6'));
    // b gives drive B:, then F7 (0 and scan code 41h, an 'A') gives A: again.
    const RunResult run = Restore("", std::string("b\0\x41\r", 4));
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, Prompt('A') + Prompt('B') + Prompt('A') + PercentLines());
    EXPECT_TRUE(DisketteBytes() == Source);
}

TEST_F(RestoreRun, RealFat12DisketteChecksWithFsckAndMdir) {
    Diskette("");
    const RunResult run = Restore("", "\r");
    ASSERT_EQ(run.Exit, 0);
    EXPECT_EQ(RunIn(Dir, {"fsck.fat", "-n", "a.img"}).ExitCode, 0);
    const kovatest::ProcessResult listed = RunIn(Dir, {"mdir", "-i", "a.img", "::/"});
    EXPECT_NE(listed.Out.find("README"), std::string::npos) << listed.Out;
    const kovatest::ProcessResult typed = RunIn(Dir, {"mtype", "-i", "a.img", "::/README.TXT"});
    EXPECT_NE(typed.Out.find("A file on the diskette"), std::string::npos) << typed.Out;
}

TEST_F(RestoreRun, BlankDisketteIsFormattedTrackByTrack) {
    Diskette("");
    const RunResult run = Restore("", "\r");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out,
              Banner() + Headings() + Prefixed(55) + ChecksumLine(Checksum, Checksum) + Success());
    EXPECT_EQ(Count(run.Log, "format A:"), 160u);
    EXPECT_EQ(Count(run.Log, "read A:"), 1u);  // formatted tracks are not read back
    EXPECT_TRUE(DisketteBytes() == Source);
    EXPECT_EQ(run.Tones, SuccessTones);
}

TEST_F(RestoreRun, SevenTwentyDisketteForA144ImageIsReformatted) {
    Diskette(std::string(737280, '\0'));
    const RunResult run = Restore("", "\r");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(run.Out.find(Prefixed(55)), std::string::npos);
    EXPECT_EQ(Count(run.Log, "format A:"), 160u);
    EXPECT_TRUE(DisketteBytes() == Source);
}

// Failures: the drive, the keys or a fault decide; the console shows the
// report, the failure tones sound and the exit code is FirstError.
struct FailureRow {
    const char* Name;
    const char* Drive;   // KOVA_DRIVE_A beyond the default file:a.img
    const char* Letter;  // command-line drive argument
    const char* Keys;
    const char* Faults;
    int Exit;
    const char* Tail;  // what stdout ends with, after the headings
};

class RestoreFailure : public RestoreRun, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(RestoreFailure, ReportsAndExits) {
    const FailureRow& row = GetParam();
    Diskette(std::string(1474560, '\xF6'));
    std::map<std::string, std::string> env;
    if (*row.Drive) env["KOVA_DRIVE_A"] = row.Drive;
    env["KOVA_DRIVE_C"] = "fixed";
    if (*row.Faults) {
        WriteFile(Dir / "faults.txt", row.Faults);
        env["KOVA_DRIVE_A"] =
            (*row.Drive ? std::string(row.Drive) : "file:a.img") + ",faults=faults.txt";
    }
    const RunResult run = Restore(row.Letter, row.Keys, env);
    EXPECT_EQ(run.Exit, row.Exit);
    const std::string tail = row.Tail;
    ASSERT_GE(run.Out.size(), tail.size()) << run.Out;
    EXPECT_EQ(run.Out.substr(run.Out.size() - tail.size()), tail) << run.Out;
    EXPECT_EQ(run.Out.substr(0, Banner().size() + Headings().size()), Banner() + Headings());
    EXPECT_EQ(run.Tones, FailureTones);
    EXPECT_EQ(Count(run.Out, Texts()[33]), 0u);
}

const std::string Report21 =
    "\n\nKOVA -  -0068 \nThe system returns the error n\xC2\xB0 21 \"The diskette is not "
    "ready.\"\n";

INSTANTIATE_TEST_SUITE_P(
    Table, RestoreFailure,
    ::testing::Values(
        FailureRow{"WriteProtected", "file:a.img,ro", "", "\r", "", 19,
                   "\nKOVA -   Write error, diskette is write protected.\n"},
        FailureRow{"NoMedium", "file:a.img,empty", "", "\r", "", 21,
                   "\nKOVA -   Formatting while copying\n\nKOVA -   The diskette is not ready.\n"},
        FailureRow{"FixedDrive", "", "c:", "\r", "", 991 & 0xFF,
                   "\nKOVA -   Will not process a not removable media\n"
                   "\nKOVA -   Write error, be sure the diskette is not write protected\n"},
        FailureRow{"NoSuchDrive", "", "q:", "\r", "", 992 & 0xFF,
                   "\nKOVA -   Invalid Drive address\n"
                   "\nKOVA -   Write error, be sure the diskette is not write protected\n"},
        FailureRow{"Escape", "", "", "\x1b", "", 1, "\nKOVA -   The operation was interrupted\n"},
        FailureRow{"FormatNeverTakes", "", "/F", "\r", "format c=0 h=0 code=27", 27,
                   "\nKOVA -   Error formatting the output diskette\n"
                   "\nKOVA -   Write error, be sure the diskette is not write protected\n"},
        FailureRow{"TrackNeverTakesTheRewrite", "", "", "\r", "write c=5 h=0 code=30", 30,
                   "\nKOVA -   Write error, be sure the diskette is not write protected\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The outcome rule, over the shared table of faults (tests/support/outcome_rows.h).
using kovatest::OutcomeRow;
using kovatest::OutcomeRows;

class RestoreOutcome : public RestoreRun, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(RestoreOutcome, FollowsTheOutcomeRule) {
    const OutcomeRow& row = GetParam();
    const bool format = row.Operation == "format";
    Diskette(format ? std::string() : std::string(1474560, '\xF6'));
    WriteFile(Dir / "faults.txt", kovatest::FaultRule(row));
    const RunResult run = Restore("", "\r", {{"KOVA_DRIVE_A", "file:a.img,faults=faults.txt"}});
    const std::string writeError = Texts()[2];
    if (row.GivenUp) {
        EXPECT_EQ(run.Exit, row.Code);
        EXPECT_FALSE(DisketteBytes() == Source);
        EXPECT_EQ(run.Tones, FailureTones);
        EXPECT_EQ(Count(run.Out, Texts()[33]), 0u);
        EXPECT_EQ(Count(run.Out, writeError), 1u) << run.Out;
        EXPECT_EQ(run.Out.substr(run.Out.size() - Prefixed(2).size()), Prefixed(2));
    } else {
        EXPECT_EQ(run.Exit, 0);
        EXPECT_TRUE(DisketteBytes() == Source);
        EXPECT_EQ(run.Tones, SuccessTones);
        EXPECT_EQ(Count(run.Out, writeError), 0u) << run.Out;
        EXPECT_EQ(Count(run.Out, Texts()[54]), 0u) << run.Out;  // no format error either
        EXPECT_EQ(run.Out.substr(run.Out.size() - Success().size()), Success());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreOutcome, ::testing::ValuesIn(OutcomeRows()));

// A damaged file says what is wrong in the program's own words on standard
// error, as the image's texts may be the damaged part, never sounds the
// success tones, and never touches the diskette: the whole image is checked
// before the diskette is asked for.
struct DamageRow {
    std::string Name;
    const char* File;  // the file the damage is made in
    // Makes the damaged copy from the file and its image offset.
    std::string (*Damage)(const std::string& file, std::size_t offset);
    int Exit;
    const char* Line;
    bool AlsoThroughD = false;  // the /D run writes nothing either
};

std::string EditRecords(const std::string& file, std::size_t offset,
                        void (*edit)(std::string& records)) {
    std::string records = testimage::RecordsOf(file, offset);
    edit(records);
    return testimage::WithRecords(file, offset, records);
}

// The cases both restorers run, on the noise diskette's file, and the text
// restorer's own about the records.
std::vector<DamageRow> DamageRows() {
    std::vector<DamageRow> rows;
    for (const testimage::DamageCase& c : testimage::DamageCases())
        rows.push_back({c.Name, "noise.exe", c.Damage, c.Exit, c.Line, c.AboutTheDiskette});
    const std::vector<DamageRow> records = {
        {"TooFewMessages", "disk.exe",
         [](const std::string& f, std::size_t at) {
             return EditRecords(f, at, [](std::string& r) {
                 testimage::PutU32(r, testimage::MessageCountAt(), 65);
             });
         },
         13, "the image's message table is damaged"},
        {"MoreMessagesAnnouncedThanHeld", "disk.exe",
         [](const std::string& f, std::size_t at) {
             return EditRecords(f, at, [](std::string& r) {
                 testimage::PutU32(r, testimage::MessageCountAt(), 1000);
             });
         },
         13, "the image's message table is damaged"},
        {"MoreLabelTextsAnnouncedThanHeld", "disk.exe",
         [](const std::string& f, std::size_t at) {
             return EditRecords(f, at, [](std::string& r) {
                 testimage::PutU32(r, testimage::LabelCountAt(r), 40);
             });
         },
         13, "the image's label record is damaged"},
        {"NoSectorsPerTrack", "disk.exe",
         [](const std::string& f, std::size_t at) {
             std::string copy = f;
             copy[at + 13] = copy[at + 14] = '\0';
             return copy;
         },
         13, "the image's diskette geometry is damaged"},
        {"CheckTextLongerThanAnyPassword", "locked.exe",
         [](const std::string& f, std::size_t at) {
             return EditRecords(f, at,
                                [](std::string& r) { r[testimage::LabelTextAt(r, 3)] = 13; });
         },
         13, "the image's password check is damaged: no password can open it"}};
    rows.insert(rows.end(), records.begin(), records.end());
    return rows;
}

class RestoreDamage : public RestoreRun, public ::testing::WithParamInterface<DamageRow> {
protected:
    void ExpectDamageLine(const RunResult& run, const DamageRow& row) {
        EXPECT_EQ(run.Exit, row.Exit);
        EXPECT_EQ(Count(run.Err, std::string("\nKOVA: ") + row.Line + "\n"), 1u) << run.Err;
        EXPECT_EQ(run.Tones, FailureTones);
        EXPECT_EQ(Count(run.Out, Texts()[33]), 0u);
    }
};

TEST_P(RestoreDamage, SaysWhatIsWrongAndLeavesTheDisketteAsItWas) {
    const DamageRow& row = GetParam();
    Diskette(Other);
    WriteFile(Dir / "damaged.exe", row.Damage(ReadFile(Dir / row.File), ImageOffset));
    fs::permissions(Dir / "damaged.exe", fs::perms::owner_all);
    const RunResult run = Restore("", "\r", {}, "damaged.exe");
    ExpectDamageLine(run, row);
    EXPECT_EQ(Count(run.Out, Texts()[2]), 0u);              // not a diskette's fault
    EXPECT_EQ(Count(run.Out, Texts()[48]), 0u) << run.Out;  // no password is asked for
    EXPECT_EQ(Count(run.Err, Prompt()), 0u);                // nor the diskette
    EXPECT_TRUE(DisketteBytes() == Other);
    EXPECT_EQ(run.Log, "");  // the drive is never asked anything
    if (!row.AlsoThroughD) return;

    SetUp();
    const RunResult converted = Restore("/D=OUT.IMG", "", {}, "damaged.exe");
    ExpectDamageLine(converted, row);
    EXPECT_NE(converted.Err.find("KOVA: the image file OUT.IMG was not written\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Dir / "OUT.IMG"));
    EXPECT_FALSE(fs::exists(Dir / "OUT.IMG.kova-part"));
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreDamage, ::testing::ValuesIn(DamageRows()),
                         [](const auto& info) { return info.param.Name; });

TEST_F(RestoreRun, NoMediumReportsTheQueryAtSite68) {
    Diskette(std::string(1474560, '\xF6'));
    const RunResult run = Restore("", "\r", {{"KOVA_DRIVE_A", "file:a.img,empty"}});
    EXPECT_EQ(run.Exit, 21);
    EXPECT_NE(run.Out.find(Report21), std::string::npos);
}

TEST_F(RestoreRun, AWriteThatFailsOnceIsFormattedAndWrittenAgain) {
    Diskette(std::string(1474560, '\xF6'));
    WriteFile(Dir / "faults.txt", "write c=3 h=1 code=30 times=1\n");
    const RunResult run = Restore("", "\r", {{"KOVA_DRIVE_A", "file:a.img,faults=faults.txt"}});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(DisketteBytes() == Source);
    EXPECT_EQ(Count(run.Log, "write A: 3 1 30"), 1u);
    EXPECT_EQ(Count(run.Log, "write A: 3 1 0"), 2u);  // the rewrite and one more pass
    EXPECT_EQ(Count(run.Log, "format A: 3 1 0"), 2u);
    EXPECT_EQ(Count(run.Log, "format A: 3 0"), 0u);     // earlier tracks kept their format
    EXPECT_EQ(Count(run.Log, "format A: 79 1 0"), 1u);  // every later track is formatted
    EXPECT_EQ(Count(run.Out, Prefixed(55)), 1u);
    EXPECT_EQ(run.Tones, SuccessTones);
}

TEST_F(RestoreRun, FormatAnsweringSectorNotFoundThreeTimesRecovers) {
    Diskette("");
    WriteFile(Dir / "faults.txt", "format c=0 h=0 code=27 times=3\n");
    const RunResult run = Restore("", "\r", {{"KOVA_DRIVE_A", "file:a.img,faults=faults.txt"}});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(DisketteBytes() == Source);
    EXPECT_EQ(Count(run.Out, Texts()[54]), 0u);
    // Three refused formats, the drive's defaults back (set 5 then 4), one
    // unexamined format, the medium queried, the image's parameters as the
    // new defaults (4 then 5), and the format that takes.
    std::vector<std::string> ops;
    std::istringstream lines(run.Log);
    for (std::string line; std::getline(lines, line);) ops.push_back(line);
    const auto first = std::find(ops.begin(), ops.end(), "format A: 0 0 27");
    ASSERT_NE(first, ops.end());
    const std::vector<std::string> expected{
        "format A: 0 0 27",    "format A: 0 0 27", "format A: 0 0 27",   "setparams2 A: - - 0",
        "setparams1 A: - - 0", "format A: 0 0 0",  "getmedium A: - - 0", "setparams1 A: - - 0",
        "setparams2 A: - - 0", "format A: 0 0 0",  "write A: 0 0 0"};
    ASSERT_GE(ops.end() - first, static_cast<long>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())),
              expected);
}

TEST_F(RestoreRun, ImageFileOptionWritesTheSectorDataWithoutAPrompt) {
    const RunResult run = Restore("/D=OUT.IMG", "");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(ReadFile(Dir / "OUT.IMG") == Source);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, Banner() + Headings() + Success());  // no checksum line
    EXPECT_EQ(run.Tones, SuccessTones);
    EXPECT_EQ(run.Log, "");
}

// The file finds itself whatever name it was started under: a copy without
// ".exe", a symlink, a bare name found through PATH.
TEST_F(RestoreRun, FindsItsOwnFileWhateverItsName) {
    for (const char* old : {"DISK", "restore-disk", "bin"}) fs::remove_all(Dir / old);
    fs::copy_file(Dir / "disk.exe", Dir / "DISK");
    fs::create_symlink("disk.exe", Dir / "restore-disk");
    fs::create_directory(Dir / "bin");
    fs::copy_file(Dir / "disk.exe", Dir / "bin" / "kova-disk");
    const kovatest::Environment env{.Set = {{"PATH", (Dir / "bin").string() + ":/usr/bin:/bin"},
                                            {"KOVA_SYSTEM", "dos"},
                                            {"KOVA_TONES", "tones.txt"}},
                                    .Inherit = false};
    for (const std::string& start : {std::string("./DISK"), std::string("./restore-disk"),
                                     std::string("kova-disk"), (Dir / "DISK").string()}) {
        SCOPED_TRACE(start);
        fs::remove(Dir / "OUT.IMG");
        const kovatest::ProcessResult run = RunIn(Dir, {start, "/D=OUT.IMG"}, env);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_TRUE(ReadFile(Dir / "OUT.IMG") == Source);
    }
}

TEST_F(RestoreRun, FullOutputVolumeGivesMessage56And8) {
    const RunResult run = Restore("/D=/dev/full", "");
    EXPECT_EQ(run.Exit, 8);
    EXPECT_EQ(run.Out, Banner() + Headings() + "\n" + Texts()[56] + "\n");
    EXPECT_EQ(run.Tones, FailureTones);
}

// /D names a file that cannot be created: the run ends at once with a line
// naming the path and the reason (a pipe is never opened, so it cannot block),
// and no drive is touched.
TEST_F(RestoreRun, AnImageFileThatCannotBeCreatedNeverFallsBackToADrive) {
    fs::create_directories(Dir / "folder");
    fs::remove(Dir / "pipe.img");
    ASSERT_EQ(::mkfifo((Dir / "pipe.img").c_str(), 0600), 0);
    const struct {
        std::string Path, Reason;
    } rows[] = {{(Dir / "no-such-folder" / "OUT.IMG").string(), "no such folder"},
                {(Dir / "folder").string(), "it is a folder"},
                {"", "no name given"},
                {(Dir / "pipe.img").string(), "it is not a file"},
                {"/proc/version", "cannot be written there"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        SetUp();
        Diskette("");
        const RunResult run = Restore("/D=" + row.Path, "\r");
        EXPECT_EQ(run.Exit, 3);
        EXPECT_EQ(run.Err,
                  "KOVA: can't create the image file " + row.Path + ": " + row.Reason + "\n");
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Log, "");
        EXPECT_EQ(run.Tones, FailureTones);
        EXPECT_EQ(DisketteBytes(), "");
    }
}

// The image takes its name in one rename over what was there: a symbolic link
// stays and its target gets the image, a replaced file keeps its permissions
// and owner, a new file gets those the umask leaves.
TEST_F(RestoreRun, AnImageFileReplacesItsNameAndKeepsWhatTheOldOneHad) {
    const fs::path images = Dir / "images";
    const auto newMode = static_cast<fs::perms>(0666 & ~Umask());
    const struct Row {
        const char* Name;     // given to /D
        const char* Written;  // the file that gets the image
        const char* Before;   // its bytes before, or null: none
        fs::perms Mode;       // its permissions before, and after
        bool Link;            // Name is a symbolic link to Written
    } rows[] = {
        {"private.img", "private.img", "old", fs::perms(0600), false},
        {"link.img", "images/target.img", "old", fs::perms(0640), true},
        {"dangling.img", "images/new.img", nullptr, newMode, true},
        {"fresh.img", "fresh.img", nullptr, newMode, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        fs::remove_all(images);
        fs::create_directories(images);
        fs::remove(Dir / row.Name);
        if (row.Link) fs::create_symlink(row.Written, Dir / row.Name);
        if (row.Before) {
            WriteFile(Dir / row.Written, row.Before);
            fs::permissions(Dir / row.Written, row.Mode);
            // Owned by another user, as root may leave a file another user had.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown((Dir / row.Written).c_str(), 1234, 4321), 0);
            }
        }
        const RunResult run = Restore(std::string("/D=") + row.Name, "");
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(fs::is_symlink(Dir / row.Name), row.Link);
        EXPECT_TRUE(ReadFile(Dir / row.Written) == Source);
        struct stat st {};
        ASSERT_EQ(::stat((Dir / row.Written).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(row.Mode));
        if (row.Before && ::geteuid() == 0) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
        EXPECT_EQ(PartialFiles(Dir) + PartialFiles(images), 0);
        fs::remove(Dir / row.Name);
    }
}

// A conversion that fails part-way leaves nothing under the name given, not
// even in place of a file that was there, and says the image file failed.
TEST_F(RestoreRun, AFailedConversionLeavesNoHalfImage) {
    std::string records = testimage::RecordsOf(ReadFile(Dir / "disk.exe"), ImageOffset);
    records.resize(records.size() - 100000);  // the stream now ends inside a track
    WriteFile(Dir / "short.exe",
              testimage::WithRecords(ReadFile(Dir / "disk.exe"), ImageOffset, records));
    fs::permissions(Dir / "short.exe", fs::perms::owner_all);
    for (const char* before : {"", "an older image"}) {
        SCOPED_TRACE(before);
        fs::remove(Dir / "OUT.IMG");
        fs::remove(Dir / "tones.txt");
        if (*before) WriteFile(Dir / "OUT.IMG", before);
        const RunResult run = Restore("/D=OUT.IMG", "", {}, "short.exe");
        EXPECT_EQ(run.Exit, 13);
        EXPECT_EQ(fs::exists(Dir / "OUT.IMG"), *before != '\0');
        if (*before) {
            EXPECT_EQ(ReadFile(Dir / "OUT.IMG"), before);
        }
        EXPECT_EQ(PartialFiles(Dir), 0);
        EXPECT_NE(run.Err.find("KOVA: the compressed image ends before the diskette's last track\n"
                               "KOVA: the image file OUT.IMG was not written\n"),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(Count(run.Out, Texts()[2]), 0u);  // no diskette was written
        EXPECT_EQ(run.Tones, FailureTones);
    }
}

TEST_F(RestoreRun, HelpShowsTheUsageAndEndsWithZero) {
    const RunResult run = Restore("/H", "");
    EXPECT_EQ(run.Exit, 0);
    std::string usage;
    for (int i : {11, 12, 13, 14, 15, 16, 17, 18, 23, 22}) usage += Texts()[i];
    EXPECT_EQ(run.Out, Banner() + usage + Success());
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Tones, SuccessTones);
}

TEST_F(RestoreRun, WrongThenRightLowerCasePassword) {
    Diskette(std::string(1474560, '\xF6'));
    const RunResult run = Restore("", "wrong\rsecret7\r\r", {}, "locked.exe");
    EXPECT_EQ(run.Exit, 0);
    const std::string asked =
        Texts()[48] + "*****" + Texts()[46] + Texts()[43] + Texts()[48] + "*******" + Texts()[46];
    EXPECT_EQ(run.Out,
              Banner() + Headings() + asked + ChecksumLine(Checksum, Checksum) + Success());
    EXPECT_TRUE(DisketteBytes() == Source);
}

TEST_F(RestoreRun, LeftArrowThroughThePipeTakesBackAPasswordCharacter) {
    Diskette(std::string(1474560, '\xF6'));
    // Left arrow as 0 and scan code 4Bh; F1 (0, 3Bh) is refused with a tone.
    const RunResult run =
        Restore("", std::string("SECRET7x\0\x4B\0\x3B\r\r", 14), {}, "locked.exe");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(Count(run.Out, Texts()[43]), 0u);
    EXPECT_NE(run.Out.find("********\b \b"), std::string::npos);
    EXPECT_EQ(run.Tones, std::string("224 100\n") + SuccessTones);
}

TEST_F(RestoreRun, PrintingToPortFilesAndThroughThePrinterPrompt) {
    Diskette(std::string(1474560, '\xF6'));
    const std::map<std::string, std::string> env{{"KOVA_LPT1", "lpt1.txt"},
                                                 {"KOVA_LPT2", "lpt2.txt"}};
    const RunResult run = Restore("/PL1 /PM", "\r", env);
    EXPECT_EQ(run.Exit, 0);
    // /PM comes after /PL1 but has no destination of its own: both go to lpt1.
    EXPECT_EQ(ReadFile(Dir / "lpt1.txt"), "LABEL ONE\r\r\nHELLO USER\r\r\n");
    EXPECT_EQ(ReadFile(Dir / "lpt2.txt"), "");

    SetUp();
    Diskette(std::string(1474560, '\xF6'));
    const RunResult prompted = Restore("/PR", "2\nP\n\r", env);
    EXPECT_EQ(prompted.Exit, 0);
    EXPECT_EQ(ReadFile(Dir / "lpt2.txt"), "REF TEXT\r\r\n");
    EXPECT_NE(prompted.Out.find(Headings() + Texts()[39] + Texts()[41] +
                                ChecksumLine(Checksum, Checksum)),
              std::string::npos);
}

// At the printer prompt a line ends with CR alone, as at the other prompts
// (LF alone: above); the LF of a CR LF is part of it and answers no later
// prompt.
TEST_F(RestoreRun, ThePrinterPromptTakesEveryLineEndOfAPipe) {
    const std::map<std::string, std::string> env{{"KOVA_LPT3", "lpt3.txt"}};
    for (const std::string keys : {"3\rP\r\r", "3\r\nP\r\n\r"}) {
        SCOPED_TRACE(keys);
        SetUp();
        fs::remove(Dir / "lpt3.txt");
        Diskette(std::string(1474560, '\xF6'));
        const RunResult run = Restore("/PR", keys, env);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(ReadFile(Dir / "lpt3.txt"), "REF TEXT\r\r\n");
        EXPECT_TRUE(DisketteBytes() == Source);
    }
}

// A terminal that sends CR LF for Enter: the P line at the printer prompt
// ends at its CR, and its LF must not answer the diskette prompt, which
// would start writing on whatever diskette is in the drive.
TEST_F(RestoreRun, EnterAtThePrinterPromptOfATerminalLeavesTheDiskettePromptWaiting) {
    const std::string blank(1474560, '\xF6');
    Diskette(blank);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) GTEST_SKIP() << "no pseudo-terminal opens here";
    if (child == 0) {
        if (::chdir(Dir.c_str()) != 0) _exit(126);
        char* const argv[] = {const_cast<char*>("./disk.exe"), const_cast<char*>("/PL"), nullptr};
        char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                              const_cast<char*>("KOVA_SYSTEM=dos"),
                              const_cast<char*>("KOVA_DRIVE_A=file:a.img"),
                              const_cast<char*>("KOVA_MEDIA_LOG=media.log"),
                              const_cast<char*>("KOVA_TONES=tones.txt"),
                              const_cast<char*>("KOVA_LPT1=lpt1.txt"),
                              nullptr};
        ::execve("./disk.exe", argv, envp);
        _exit(127);
    }
    std::string screen;
    // Reads what the restorer writes until `text` shows, or for `ms` when `text` is empty.
    const auto readUntil = [&](const std::string& text, int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (!text.empty() && screen.find(text) != std::string::npos) return true;
            pollfd p{terminal, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0) break;  // the restorer has ended
            screen.append(buffer, static_cast<std::size_t>(n));
        }
        return !text.empty() && screen.find(text) != std::string::npos;
    };
    const auto type = [&](const std::string& keys) {
        ASSERT_EQ(::write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    EXPECT_TRUE(readUntil("Type P to print", 20000)) << screen;
    readUntil("", 300);  // a person takes a moment to answer
    type("P\r\n");
    EXPECT_TRUE(readUntil("Insert a diskette in drive A:", 20000)) << screen;
    readUntil("", 1000);
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the restore went on unasked";
    EXPECT_EQ(Count(ReadFile(Dir / "media.log"), "write"), 0u);
    type("\x1b");
    EXPECT_TRUE(readUntil("The operation was interrupted", 20000)) << screen;
    int status = 0;
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
        if (waited == 20000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << screen;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(Dir / "lpt1.txt"), "LABEL ONE\r\r\n");
    EXPECT_TRUE(DisketteBytes() == blank);
}

// A stored checksum that the data do not give is a damaged image, found
// once the texts are shown and before anything is written.
TEST_F(RestoreRun, AChecksumThatDiffersIsFoundBeforeAnythingIsWritten) {
    const RunResult file = Restore("/D=OUT.IMG", "", {}, "badsum.exe");
    EXPECT_EQ(file.Exit, 13);
    EXPECT_EQ(file.Out, Banner() + Headings());
    EXPECT_EQ(file.Err,
              "\nKOVA: the data differ from the image's checksum\n"
              "KOVA: the image file OUT.IMG was not written\n");
    EXPECT_FALSE(fs::exists(Dir / "OUT.IMG"));
    EXPECT_EQ(file.Tones, FailureTones);

    SetUp();
    Diskette(Other);
    const RunResult diskette = Restore("", "\r", {}, "badsum.exe");
    EXPECT_EQ(diskette.Exit, 13);
    EXPECT_EQ(diskette.Out, Banner() + Headings());
    EXPECT_EQ(diskette.Err, "\nKOVA: the data differ from the image's checksum\n");
    EXPECT_EQ(diskette.Log, "");
    EXPECT_TRUE(DisketteBytes() == Other);
}

// The end of the input at a prompt ends the run with a line saying so; no
// drive is touched and no image file is left.
TEST_F(RestoreRun, InputEndingAtAPromptSaysSoAndExitsWith4) {
    const RunResult password = Restore("/D=OUT.IMG", "wrong\r", {}, "locked.exe");
    EXPECT_EQ(password.Exit, 4);
    EXPECT_EQ(password.Err.substr(password.Err.size() - 35),
              "\nKOVA: the input ended at a prompt\n");
    EXPECT_FALSE(fs::exists(Dir / "OUT.IMG"));
    EXPECT_EQ(PartialFiles(Dir), 0);
    EXPECT_EQ(password.Tones, FailureTones);

    SetUp();
    Diskette("");
    const RunResult diskette = Restore("", "");
    EXPECT_EQ(diskette.Exit, 4);
    EXPECT_EQ(diskette.Err, Prompt() + "\nKOVA: the input ended at a prompt\n");
    EXPECT_EQ(diskette.Tones, FailureTones);
    EXPECT_EQ(DisketteBytes(), "");
}

// CR, LF and CR LF are each one Enter, at the diskette prompt and after a
// password; a password typed in UTF-8 is the builder's code page 850 one.
TEST_F(RestoreRun, EveryLineEndIsOneEnterAndUtf8PasswordsAreTaken) {
    const struct {
        const char* File;
        std::string Keys;
    } rows[] = {{"disk.exe", "\n"},
                {"disk.exe", "\r\n"},
                {"disk.exe", "\r"},
                {"locked.exe", "secret7\n\n"},
                {"locked.exe", "secret7\r\n\r\n"},
                {"umlaut.exe",
                 "m\xC3\xA4"
                 "dchen7\r\n\r\n"},
                {"umlaut.exe",
                 "M\x84"
                 "DCHEN7\r\r"}};  // code page 850 bytes as they are
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Keys);
        SetUp();
        Diskette(std::string(1474560, '\xF6'));
        const RunResult run = Restore("", row.Keys, {}, row.File);
        EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
        EXPECT_TRUE(DisketteBytes() == Source);
        EXPECT_EQ(Count(run.Out, Texts()[43]), 0u);  // no password refused
    }
}

// A stop signal while the diskette is written: the drive gets its parameters
// back as at the normal end (a put-back that fails is reported, as there),
// the user is told the diskette is incomplete, the failure tones sound, and
// the exit code is the shell's for the signal. The media log is a pipe the
// test reads, so the restore is stopped at a known track.
TEST_F(RestoreRun, AStopSignalWhileWritingPutsTheDriveBackAndSaysTheDisketteIsIncomplete) {
    Diskette("");
    const RunResult whole = Restore("", "\r");
    ASSERT_EQ(whole.Exit, 0);
    const std::vector<std::string> wholeLog = [&] {
        std::vector<std::string> lines;
        std::istringstream in(whole.Log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    ASSERT_GE(wholeLog.size(), 2u);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SetUp();
        Diskette("");
        WriteFile(Dir / "keys.txt", "\r");
        // After a hang-up every call of the put-back fails; those before the
        // first track set the image's parameters and go through.
        const bool putBackFails = signal == SIGHUP;
        const std::size_t settingUp =
            Count(whole.Log.substr(0, whole.Log.find("write A:")), "setparams");
        WriteFile(Dir / "faults.txt",
                  putBackFails ? "setparams code=31 skip=" + std::to_string(settingUp) + "\n" : "");
        ASSERT_EQ(::mkfifo((Dir / "media.log").c_str(), 0600), 0);
        const int log = ::open((Dir / "media.log").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(log, 0);
        // The pipe holds less than the whole log and the test reads it in small
        // pieces, so the restore cannot run to its end before the signal lands:
        // once the pipe is full it waits for the test, which signals first.
        ::fcntl(log, F_SETPIPE_SZ, 4096);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(Dir.c_str()) != 0) _exit(126);
            const int in = ::open("keys.txt", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            char* const argv[] = {const_cast<char*>("./disk.exe"), nullptr};
            char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                                  const_cast<char*>("KOVA_SYSTEM=dos"),
                                  const_cast<char*>("KOVA_DRIVE_A=file:a.img,faults=faults.txt"),
                                  const_cast<char*>("KOVA_MEDIA_LOG=media.log"),
                                  const_cast<char*>("KOVA_TONES=tones.txt"),
                                  nullptr};
            ::execve("./disk.exe", argv, envp);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        std::string lines;
        bool signalled = false;
        for (int idle = 0; idle < 3000;) {
            pollfd p{log, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) {
                ++idle;
                continue;
            }
            char buffer[32];
            const ssize_t n = ::read(log, buffer, sizeof buffer);
            if (n == 0 && signalled) break;  // the restorer has ended
            if (n <= 0) {
                ++idle;
                continue;
            }
            lines.append(buffer, static_cast<std::size_t>(n));
            if (!signalled && lines.find("write A: 1 0") != std::string::npos) {
                ::kill(child, signal);
                signalled = true;
            }
        }
        ::close(log);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(signalled);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const std::string err = ReadFile(Dir / "err.txt");
        EXPECT_NE(err.find("\nKOVA: stopped; the diskette in drive A: is incomplete\n"),
                  std::string::npos)
            << err;
        const std::string out = ReadFile(Dir / "out.txt");
        EXPECT_EQ(Count(out, "KOVA -  -0012 \n"), putBackFails ? 1u : 0u) << out;
        EXPECT_EQ(Count(out, "KOVA -  -0014 \n"), putBackFails ? 1u : 0u);
        EXPECT_LT(Count(lines, "write A:"), 160u);
        EXPECT_FALSE(DisketteBytes() == Source);
        // The drive's parameters are put back as the normal end puts them.
        std::string tail = wholeLog[wholeLog.size() - 2] + "\n" + wholeLog.back() + "\n";
        if (putBackFails)
            for (std::size_t at; (at = tail.find(" - - 0\n")) != std::string::npos;)
                tail.replace(at, 7, " - - 31\n");
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail);
        EXPECT_EQ(ReadFile(Dir / "tones.txt"), FailureTones);
        fs::remove(Dir / "media.log");
    }
}

TEST_F(RestoreRun, DosOfWindowsNtShowsTheFormatNoticeOnce) {
    Diskette("");
    const RunResult run = Restore("", "\r", {{"KOVA_DOS_VERSION", "5.50"}});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(Count(run.Out, Texts()[34]), 1u);
    EXPECT_EQ(run.Out.find(Texts()[34]), (Banner() + Headings() + Prefixed(55)).size());
    EXPECT_TRUE(DisketteBytes() == Source);
}

}  // namespace

// kova info --json: the facts of the text report, the texts in UTF-8, the
// checksum's three outcomes; kova info of damaged files and of standard input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// A plain substring search, so the spacing inside `member` counts. The whole output is printed on
// failure.
void ExpectHas(const std::string& json, const std::string& member) {
    EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
}

// Each test gets its own folder with a fresh 720K image and the self-restoring file built from it.
// The folder belongs to this object, so the paths are good only while it lives.
struct Built {
    TempDir dir;
    std::vector<uint8_t> image = SampleBytes(737280, 9);
    explicit Built(const std::vector<std::string>& options) {
        WriteBytes(dir.Path("disk.img"), image);
        // The label holds a two-byte UTF-8 letter, quotation marks and a line break, the
        // characters that JSON output has to carry or escape. The document shows the inner break
        // as \r\n and the final newline not at all.
        WriteText(dir.Path("label.txt"), "Caf\xc3\xa9 \"DISK\"\nline two\n");
        std::vector<std::string> args = {"build",
                                         "-q",
                                         "-o",
                                         dir.Path("disk.exe"),
                                         dir.Path("disk.img"),
                                         "--label",
                                         dir.Path("label.txt")};
        // The options come last, after the label, so a test can add a password without repeating
        // the rest.
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = RunKova(args);
        // GoogleTest's ASSERT macros return from the function, which a constructor does not allow.
        // ADD_FAILURE records the failed build, and the test body still runs.
        if (r.ExitCode != 0) ADD_FAILURE() << r.Err;
    }
};

TEST(InfoJson, HoldsTheGeometryTextsAndAMatchingChecksum) {
    Built b({});
    const RunResult r = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The numbers belong together: 80 cylinders x 2 heads are 160 tracks, and 160 x 9 sectors x
    // 512 bytes are 737,280. Of the messages only the opening of the list is checked, which shows
    // that it has a first text.
    for (const char* member :
         {"\"schema\": \"kova-info/1\"", "\"cylinders\": 80", "\"heads\": 2",
          "\"sectorsPerTrack\": 9", "\"imageBytes\": 737280", "\"tracks\": 160",
          "\"deviceType\": 2", "\"protected\": false",
          "\"geometrySource\": \"size of a standard format\"",
          "\"label\": \"Caf\xc3\xa9 \\\"DISK\\\"\\r\\nline two\"", "\"message\": null",
          "\"checked\": true", "\"matches\": true", "\"messages\": [\n    \""})
        ExpectHas(r.Out, member);
}

TEST(InfoJson, ProtectedWithoutPasswordIsNotChecked) {
    Built b({"--password", "pw"});
    // Asking about a protected file without its password is no error: the exit code is 0, and the
    // checksum members are null rather than false, since nothing was compared. With the password
    // the same file gives a real result.
    const RunResult open = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    ASSERT_EQ(open.ExitCode, 0) << open.Err;
    for (const char* member :
         {"\"protected\": true", "\"checked\": false", "\"computed\": null", "\"matches\": null"})
        ExpectHas(open.Out, member);
    const RunResult checked =
        RunKova({"info", "--json", b.dir.Path("disk.exe"), "--password", "pw"});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Err;
    ExpectHas(checked.Out, "\"matches\": true");
}

TEST(InfoJson, StoredChecksumThatDiffersEndsWithThree) {
    Built b({});
    std::vector<uint8_t> file = ReadBytes(b.dir.Path("disk.exe"));
    const std::string report = RunKova({"info", "--json", b.dir.Path("disk.exe")}).Out;
    const std::size_t at = report.find("\"imageOffset\": ");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of the searched text, with its quotes, colon and blank, so the number
    // starts right there; stoul stops at the first character that is no digit.
    const std::size_t imageOffset = std::stoul(report.substr(at + 15));
    // The stored checksum is the header's u16 at offset 36 (after the device parameters).
    file[imageOffset + 36] ^= 0x5A;
    WriteBytes(b.dir.Path("bad.exe"), file);
    const RunResult r = RunKova({"info", "--json", b.dir.Path("bad.exe")});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    ExpectHas(r.Out, "\"matches\": false");
}

// A damaged file: the text report shows what could be read and then the
// problem; --json prints the whole document with the problem listed; both end
// with the same exit code.
struct DamageRow {
    const char* Name;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& file, std::size_t imageOffset)>
        Damage;
    // The wrong-password row needs this: its bytes are undamaged, and its diskette and label lines
    // are still shown, but the check ends with exit code 4.
    bool Protected;  // built with the password "pw"
    std::vector<std::string> Options;
    int Exit;
    std::vector<const char*> Shows;  // lines of the text report
    const char* Missing;             // a line the report cannot show, "" for none
    const char* Problem;             // on standard error and in "problems"
    std::vector<const char*> Json;   // members of the document
};

void PrintTo(const DamageRow& row, std::ostream* out) { *out << row.Name; }

// The tool itself is asked for the offset, so the rows need no fixed position in the file. A
// report without that member gives 0, which the test refuses before it applies any damage.
std::size_t ImageOffsetOf(const std::string& path) {
    const std::string report = RunKova({"info", "--json", path}).Out;
    const std::size_t at = report.find("\"imageOffset\": ");
    return at == std::string::npos ? 0 : std::stoul(report.substr(at + 15));
}

// `size` must not be larger than the file, because the end iterator is computed from it without a
// check.
std::vector<uint8_t> CutAt(const std::vector<uint8_t>& file, std::size_t size) {
    return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(size));
}

const DamageRow DamageRows[] = {
    {"CutInsideTheStream",
     [](const std::vector<uint8_t>& f, std::size_t imageOffset) {
         // The cut falls halfway between the start of the header and the end of the file. The
         // header stays whole, and enough of the stream remains for the label and the 66 messages;
         // only the tracks are incomplete, so the checksum cannot be checked.
         return CutAt(f, imageOffset + (f.size() - imageOffset) / 2);  // half the stream
     },
     false,
     {},
     3,
     {"Diskette:          720K 3.5-inch, 80 cylinders, 2 heads, 9 sectors of 512 bytes\n",
      "Image size:        737280 bytes (1440 sectors)\n", "Label text:\n  | Caf\xc3\xa9 \"DISK\"\n",
      "Message set:       66 entries\n", "Trailer:           none (the file ends before",
      " of 160 read\n"},
     "Tracks:            160, all present",
     "the file ends inside the compressed stream (it holds ",
     {"\"cylinders\": 80", "\"imageBytes\": 737280", "\"label\": \"Caf\xc3\xa9 \\\"DISK\\\"",
      "\"protected\": false", "\"checked\": false", "\"trailer\": null"}},
    {"CutInsideTheHeader",
     [](const std::vector<uint8_t>& f, std::size_t imageOffset) {
         // 20 of the 42 header bytes remain. The image offset and the password base can still be
         // shown because they are stored in the slot, before the header; what comes from the
         // header or the stream is null.
         return CutAt(f, imageOffset + 20);
     },
     false,
     {},
     3,
     {"Image offset:      0x", "Password base:     0x400 (1024)\n"},
     "Diskette:",
     "the file ends inside the image header (it holds 20 of the header's 42 bytes",
     {"\"passwordBase\": 1024", "\"diskette\": null", "\"deviceParameters\": null",
      "\"stream\": null", "\"protected\": null", "\"stored\": null"}},
    {"AStoredChecksumTheDataDoNotGive",
     [](const std::vector<uint8_t>& f, std::size_t imageOffset) {
         // The stream is untouched, so all 160 tracks are read and the comparison takes place and
         // fails. That is why `checked` is true here, unlike in the rows with a cut file.
         std::vector<uint8_t> bytes = f;
         bytes[imageOffset + 36] ^= 0x5A;  // the stored checksum
         return bytes;
     },
     false,
     {},
     3,
     {"Tracks:            160, all present\n", "Checksum check:    DIFFERS"},
     "",
     "damaged: the restored data do not match the stored checksum",
     {"\"tracks\": 160", "\"checked\": true", "\"matches\": false"}},
    {"WrongPassword",
     [](const std::vector<uint8_t>& f, std::size_t) { return f; },
     true,
     {"--password", "wrong"},
     4,
     {"Diskette:          720K 3.5-inch", "Protected:         yes, by a password\n",
      "Label text:\n  | Caf\xc3\xa9"},
     "Checksum check:    OK",
     "wrong password",
     {"\"protected\": true", "\"checked\": false"}},
};

class InfoOfADamagedFile : public testing::TestWithParam<DamageRow> {};

TEST_P(InfoOfADamagedFile, ShowsWhatItReadAndThenTheProblem) {
    const DamageRow& row = GetParam();
    Built b(row.Protected ? std::vector<std::string>{"--password", "pw"}
                          : std::vector<std::string>{});
    const std::string good = b.dir.Path("disk.exe");
    const std::size_t imageOffset = ImageOffsetOf(good);
    ASSERT_GT(imageOffset, 0u);
    // The damage is written to a second file, because disk.exe is the source of both the bytes and
    // the offset.
    WriteBytes(b.dir.Path("bad.exe"), row.Damage(ReadBytes(good), imageOffset));
    std::vector<std::string> args = {"info", b.dir.Path("bad.exe")};
    args.insert(args.end(), row.Options.begin(), row.Options.end());

    const RunResult text = RunKova(args);
    EXPECT_EQ(text.ExitCode, row.Exit) << text.Err;
    for (const char* line : row.Shows) ExpectHas(text.Out, line);
    // An empty string is found at position 0 of any text, so a row without a missing line has to
    // skip this check or it would fail.
    if (*row.Missing) {
        EXPECT_EQ(text.Out.find(row.Missing), std::string::npos) << text.Out;
    }
    // Position 0 means that the error output opens with the program's name and the file's path,
    // with nothing before them.
    EXPECT_EQ(text.Err.find("kova: " + b.dir.Path("bad.exe") + ": "), 0u) << text.Err;
    ExpectHas(text.Err, row.Problem);

    // The same arguments run again with --json added, so a difference in the exit code can come
    // only from the form of the report.
    args.push_back("--json");
    const RunResult json = RunKova(args);
    EXPECT_EQ(json.ExitCode, row.Exit) << json.Err;
    // rfind with position 0 looks at the start alone, which makes it a test for a prefix.
    EXPECT_EQ(json.Out.rfind("{\n  \"schema\": \"kova-info/1\",\n", 0), 0u) << json.Out;
    // The closing brace shows that the document is finished even though reading the file ended
    // early.
    EXPECT_EQ(json.Out.substr(json.Out.size() - 2), "}\n") << json.Out;
    ExpectHas(json.Out, "\"problems\": [\n    \"" + b.dir.Path("bad.exe") + ": ");
    // The same words must appear on standard error and in the document.
    ExpectHas(json.Out, row.Problem);
    for (const char* member : row.Json) ExpectHas(json.Out, member);
}

INSTANTIATE_TEST_SUITE_P(Damage, InfoOfADamagedFile, testing::ValuesIn(DamageRows),
                         [](const testing::TestParamInfo<DamageRow>& info) {
                             return std::string(info.param.Name);
                         });

TEST(InfoJson, ASoundFileHasNoProblems) {
    Built b({});
    const RunResult r = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The closing brace directly after the empty list also fixes "problems" as the last member of
    // the document.
    ExpectHas(r.Out, "\"problems\": []\n}\n");
}

// The window restorer's size is one number in the text report and the document.
TEST(InfoJson, GivesTheWindowRestorersSizeAsTheTextDoes) {
    Built b({});
    const RunResult json = RunKova({"info", "--json", b.dir.Path("disk.exe")});
    const RunResult text = RunKova({"info", b.dir.Path("disk.exe")});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const std::size_t at = json.Out.find("\"windowRestorerPacked\": ");
    ASSERT_NE(at, std::string::npos) << json.Out;
    // 24 is the length of the searched name with its quotes, colon and blank; the value runs from
    // there to the next comma.
    const std::string packed = json.Out.substr(at + 24, json.Out.find(',', at) - at - 24);
    // Zero means that there is no window restorer, so there is no size to compare with the text.
    if (packed == "0") GTEST_SKIP() << "this stub carries no window restorer";
    ExpectHas(text.Out, "window restorer " + packed + " (zlib; ");
}

// Standard input holding a raw image is told apart as the named file is.
TEST(InfoOfStandardInput, ShowsARawImageAsTheFileFormDoes) {
    TempDir dir;
    WriteBytes(dir.Path("disk.img"), SampleBytes(737280, 4));
    const RunResult named = RunKova({"info", dir.Path("disk.img")});
    // The same image goes in through standard input, which the argument "-" stands for.
    const RunResult piped = RunKova({"info", "-"}, {.InputPath = dir.Path("disk.img")});
    ASSERT_EQ(named.ExitCode, 0) << named.Err;
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    // The first line names the source, a path or standard input, so it has to differ. The
    // comparison starts at the first newline and covers everything after it.
    const auto afterFirstLine = [](const std::string& out) { return out.substr(out.find('\n')); };
    EXPECT_EQ(piped.Out.rfind("File:              standard input, 737280 bytes\n", 0), 0u)
        << piped.Out;
    EXPECT_EQ(afterFirstLine(piped.Out), afterFirstLine(named.Out));

    const RunResult json = RunKova({"info", "--json", "-"}, {.InputPath = dir.Path("disk.img")});
    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    // A raw image is reported under a schema of its own, not the kova-info/1 used for
    // self-restoring files.
    ExpectHas(json.Out, "\"schema\": \"kova-image/1\"");
    ExpectHas(json.Out, "\"format\": \"raw\"");
}

}  // namespace
}  // namespace kovatest

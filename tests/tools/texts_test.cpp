// The texts an image carries: the default message set byte for byte in code
// page 850, label files converted with CR LF, message files read and written,
// and record headers kept off the 32,768-byte boundaries.
#include <gtest/gtest.h>

#include "tests/tools/image_file_reader.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// Builds OUT from a blank 720K image (no boot sector: geometry from the size)
// and returns its record walk.
RecordWalk BuildAndWalk(const TempDir& dir, const std::string& out, std::vector<std::string> extra,
                        RunResult* result = nullptr) {
    const std::string disk = dir.Path("blank.img");
    // Written once per directory, so two builds in the same test start from the same diskette and
    // differ only in their options.
    if (!Exists(disk)) WriteBytes(disk, SampleBytes(737280, 7));
    std::vector<std::string> args = {"build", "-q", "-o", dir.Path(out), disk};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult built = RunKova(args);
    if (result) *result = built;
    RecordWalk walk;
    KovaFile file;
    std::string why;
    std::vector<uint8_t> records;
    // Each step runs only if the one before it succeeded, and the first failure ends up in Error.
    // The message and label lists are then empty, so callers check Error before they index into
    // them.
    if (built.ExitCode != 0) walk.Error = "build failed: " + built.Err;
    else if (!ParseKovaFile(ReadBytes(dir.Path(out)), file, why)) walk.Error = why;
    else if (!InflateRaw(file.Stream, records)) walk.Error = "stream does not inflate";
    else walk = WalkRecords(records);
    return walk;
}

// The expected strings are raw code page 850 bytes: \xF8 is the degree sign, and \xC9, \xCD, \xBB,
// \xBA, \xC8 and \xBC draw the double-lined box.
TEST(DefaultMessages, AreTheSixtySixTextsInCodePage850) {
    TempDir dir;
    const RecordWalk walk = BuildAndWalk(dir, "x.exe", {});
    ASSERT_EQ(walk.Error, "");
    const auto& m = walk.Messages;
    ASSERT_EQ(m.size(), 66u);
    EXPECT_EQ(m[0],
              "\nInsert a diskette in drive %s and press enter or type another letter or ESCape\n");
    EXPECT_EQ(m[5], "The system returns the error n\xF8 ");
    // The 49 bars match the 49 characters between the side lines of entries 7 and 9; with two
    // frame bytes and the line feed, each of these lines has 52 bytes.
    EXPECT_EQ(m[6], "\n\xC9" + std::string(49, '\xCD') + "\xBB\n");
    EXPECT_EQ(m[7], "\xBA            -- KOVA   Version 3.05 --            \xBA\n");
    EXPECT_EQ(m[9], "\xBA   OS/2 and DOS Self restorable diskette image   \xBA\n");
    EXPECT_EQ(m[10], "\xC8" + std::string(49, '\xCD') + "\xBC\n");
    // Entry 8, the maker's line, frames the banner as wide as lines 7 and 9.
    ASSERT_EQ(m[8].size(), m[7].size());
    // Only the width and the frame of this entry are fixed, not its words.
    EXPECT_EQ(m[8].front(), '\xBA');
    EXPECT_EQ(m[8].substr(m[8].size() - 2), "\xBA\n");
    EXPECT_EQ(
        m[14],
        "  /F or -F to force target formatting\n  /D=filename.img convert KOVA to image file\n");
    EXPECT_EQ(m[24], "  /F or -F to force target formatting\n");
    // Empty texts still hold their places in the list, so the entries after them keep their
    // numbers.
    for (int empty : {25, 26, 27, 28, 29, 42}) EXPECT_EQ(m[empty], "") << "entry " << empty;
    EXPECT_EQ(m[35], "lpt1");
    EXPECT_EQ(m[37], "lpt3");
    EXPECT_EQ(m[41],
              "\nPlease, be sure your printer is ready on parallel port 1\nOr type 2 or 3 for "
              "Lpt2 or Lpt3 or B to bypass printing\nType P to print: \n");
    EXPECT_EQ(m[49], "\n%s %s\n");
    EXPECT_EQ(m[51], "\n%s Output file:\n%s \n%s] already exists.");
    EXPECT_EQ(m[65], "\n%s Expected/Actual CheckSum are:  X\"%04X\", X\"%04X\"");
}

TEST(LabelTexts, BecomeCodePage850WithCrLfLineEnds) {
    TempDir dir;
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and \x9Fe would be read as one number.
    WriteText(dir.Path("label.txt"),
              "Gr\xC3\xB6\xC3\x9F"
              "e 1,44 MB\nZeile 2\n");
    // Starts with a UTF-8 byte order mark, already has CR LF, and has no line end at its end: the
    // mark must go and the CR must not be doubled.
    WriteText(dir.Path("message.txt"), "\xEF\xBB\xBFone\r\ntwo");
    const RecordWalk walk = BuildAndWalk(
        dir, "x.exe", {"--label", dir.Path("label.txt"), "--message", dir.Path("message.txt")});
    ASSERT_EQ(walk.Error, "");
    ASSERT_EQ(walk.Label.size(), 4u);
    // The two-byte UTF-8 letters become single bytes, \x94 and \xE1. The line end inside the text
    // becomes CR LF, while the one that closes the file is dropped.
    EXPECT_EQ(walk.Label[0],
              "Gr\x94\xE1"
              "e 1,44 MB\r\nZeile 2");
    EXPECT_EQ(walk.Label[1], "one\r\ntwo");
    // No --references and no --password were given, yet both texts are present as empty strings,
    // which keeps the count at four.
    EXPECT_EQ(walk.Label[2], "");
    EXPECT_EQ(walk.Label[3], "");

    const RunResult shown = RunKova({"info", dir.Path("x.exe")});
    EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
    // info turns the text back into UTF-8 and starts each line with a bar.
    EXPECT_NE(shown.Out.find("  | Gr\xC3\xB6\xC3\x9F"
                             "e 1,44 MB\n  | Zeile 2\n"),
              std::string::npos)
        << shown.Out;
}

TEST(MessageFiles, InfoWritesWhatBuildReads) {
    TempDir dir;
    const RecordWalk original = BuildAndWalk(dir, "x.exe", {});
    ASSERT_EQ(original.Error, "");
    const RunResult dumped = RunKova({"info", "--messages", dir.Path("x.exe")});
    ASSERT_EQ(dumped.ExitCode, 0) << dumped.Err;

    std::string text = dumped.Out;
    // The line feeds on both sides tie the match to a whole line. The replacement has to bring
    // them back, or neighbouring entries would run together.
    const std::string entry33 = "\n33\t\"The operation completed with no error.\"\n";
    ASSERT_NE(text.find(entry33), std::string::npos) << text;
    // In the file the quotes and the line feed appear as backslash escapes inside the quoted text;
    // build has to turn them into the real characters.
    text.replace(text.find(entry33), entry33.size(),
                 "\n33\t\"Fertig, \\\"gr\xC3\xB6\xC3\x9F"
                 "er\\\" Erfolg\\n\"\n");
    WriteText(dir.Path("messages.txt"), text);
    const RecordWalk changed = BuildAndWalk(dir, "y.exe", {"--messages", dir.Path("messages.txt")});
    ASSERT_EQ(changed.Error, "");
    ASSERT_EQ(changed.Messages.size(), 66u);
    // The other 65 entries must survive the trip through the text file unchanged, including the
    // empty ones and those with code page 850 characters.
    for (std::size_t i = 0; i < 66; ++i) {
        if (i == 33)
            EXPECT_EQ(changed.Messages[i],
                      "Fertig, \"gr\x94\xE1"
                      "er\" Erfolg\n");
        else EXPECT_EQ(changed.Messages[i], original.Messages[i]) << "entry " << i;
    }
}

TEST(RecordHeaders, AreMovedPastA32KBoundaryWithZeroBytes) {
    TempDir dir;
    const RecordWalk plain = BuildAndWalk(dir, "x.exe", {});
    ASSERT_EQ(plain.Error, "");
    // Each text counts one byte beyond its characters. Entry 25 is empty at this point and so
    // contributes just that byte, which stays valid once the filler is added.
    std::size_t textBytes = 0;
    for (const std::string& m : plain.Messages) textBytes += m.size() + 1;

    // A long entry 25 that makes the label record's header start 4 bytes
    // before 32,768 unless it is moved.
    const RunResult dumped = RunKova({"info", "--messages", dir.Path("x.exe")});
    std::string text = dumped.Out;
    const std::string entry25 = "\n25\t\"\"\n";
    ASSERT_NE(text.find(entry25), std::string::npos);
    // The 9 is what precedes the texts in the stream. If textBytes were 2,000, the filler would be
    // 30,755 and the next header would fall at 9 + 2,000 + 30,755 = 32,764. The subtraction is
    // unsigned, so the default texts must stay below 32,755 bytes in all.
    const std::size_t filler = 32768 - 4 - 9 - textBytes;
    // The filler goes in without quotes, so this also relies on build taking a bare text after the
    // tab.
    text.replace(text.find(entry25), entry25.size(), "\n25\t" + std::string(filler, 'x') + "\n");
    WriteText(dir.Path("messages.txt"), text);

    const RecordWalk walk = BuildAndWalk(dir, "y.exe", {"--messages", dir.Path("messages.txt")});
    ASSERT_EQ(walk.Error, "");
    ASSERT_EQ(walk.RecordStarts.size(), 3u);
    // Record 1 is the label record: 32,764 plus 4 zero bytes puts its header exactly on the
    // boundary.
    EXPECT_EQ(walk.RecordStarts[1], 32768u);
    EXPECT_EQ(walk.PaddingBytes, 4u);

    // The restorers' parser reads it: extraction gives back the diskette.
    const RunResult extracted = RunKova({"extract", "-q", dir.Path("y.exe"), dir.Path("back.img")});
    ASSERT_EQ(extracted.ExitCode, 0) << extracted.Err;
    EXPECT_TRUE(ReadBytes(dir.Path("back.img")) == ReadBytes(dir.Path("blank.img")));
}

}  // namespace
}  // namespace kovatest

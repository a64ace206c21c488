/*
 * Checks how message texts are matched to their arguments, which device names count as printers,
 * and how the parsed message table is read and changed. The formatting and name tests call pure
 * functions and need no setup. The table tests first send a type 128 text record through the
 * record parser, because lookups and copies work on the table the parser leaves in global state.
 * Teardown resets that state so that no table reaches the next test.
 */
#include "image/message_table.h"

#include <gtest/gtest.h>

#include "image/record_parser.h"
#include "image/restore_state.h"
#include "tests/image/stream_fixture.h"

namespace {

TEST(ImageTextFormat, ConversionsMustMatchInOrderAndKind) {
    struct Row {
        const char* format;
        const char* kinds;
        bool ok;
    };
    // A format passes only if its conversions agree with the kinds letter by letter. "100%% done
    // %s" matches "s" because %% takes no argument.
    const Row rows[] = {
        {"\n%s Expected/Actual CheckSum are:  X\"%04X\", X\"%04X\"", "sXX", true},
        {"\nInsert a diskette in drive %s and press enter\n", "s", true},
        {"\n%s %s\n", "ss", true},
        {"100%% done %s", "s", true},
        {"Image for a %lu bytes diskette", "u", true},
        {"no conversion", "", true},
        {"%s %s", "s", false},       // one too many
        {"%s", "ss", false},         // one too few
        {"%X %s %X", "sXX", false},  // wrong order
        {"%n%s", "s", false},        // writes memory
        {"%*s", "s", false},         // takes an extra argument
        {"%ls", "s", false},
        {"%u", "u", false},  // numbers of 'u' are unsigned long
        {"%s %04lX %04X", "sXX", false},
        {"%255s|%-255.255s", "ss", true},  // the widest bounds a message may give
        {"%256s", "s", false},             // widths and precisions past 255
        {"%.256s", "s", false},
        {"%200000000s", "s", false},
        {"%0099999999999999999999X", "X", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(image::FormatHasConversions(r.format, r.kinds), r.ok) << r.format;
}

TEST(ImageTextFormat, MismatchedTextIsCopiedNotFormatted) {
    char out[64];
    image::FormatImageText(out, sizeof out, "%s-%04X", "sX", "KOVA", 0x58A7u);
    EXPECT_STREQ(out, "KOVA-58A7");
    image::FormatImageText(out, sizeof out, "%n%s", "s", "x");
    EXPECT_STREQ(out, "%n%s");
    // A size of 5 leaves room for four characters and the NUL, so "truncated" becomes "trun".
    image::FormatImageText(out, 5, "%s", "s", "truncated");
    EXPECT_STREQ(out, "trun");
}

TEST(PrinterDeviceNames, OnlyPortsAreAccepted) {
    for (const char* ok : {"lpt1", "LPT2", "lpt3:", "prn", "PRN"})
        EXPECT_TRUE(image::IsPrinterDeviceName(ok)) << ok;
    // "lpt12" and "lpt1/../x" begin with an accepted name, so comparing prefixes would not be
    // enough.
    for (const char* bad :
         {"lpt4", "lpt0", "/etc/passwd", "lpt1/../x", "out.txt", "", "lpt", "lpt12"})
        EXPECT_FALSE(image::IsPrinterDeviceName(bad)) << bad;
}

class TableTest : public ::testing::Test {
protected:
    void Parse(std::vector<std::string> messages) {
        fixture::RecordingFrontEnd front;
        fixture::ResetCore(nullptr, &front);
        const fixture::Bytes record = fixture::TextRecord(128, messages);
        ASSERT_EQ(image::RecordParser(record.data(), static_cast<uint32_t>(record.size())), 0);
    }
    void TearDown() override { image::ResetRestoreState(); }
};

TEST_F(TableTest, HelpCopyOverEntry14IsStableAndBounded) {
    auto m = fixture::Messages();
    m[14] = "  /F or -F to force\n  /D=filename.img convert\n";
    m[24] = "  /F or -F to force\n";
    Parse(m);
    image::CopyMessageOver(14, 24);
    EXPECT_STREQ(image::Message(14), "  /F or -F to force\n");
    image::CopyMessageOver(14, 24);
    EXPECT_STREQ(image::Message(14), "  /F or -F to force\n");
    EXPECT_STREQ(image::Message(15), "M15");

    // The old text of entry 14 sets the limit: "short" has five characters, so five of the new
    // text fit. Copying more would run into entry 15, whose text follows directly in the record.
    m[14] = "short";
    m[24] = "a much longer text";
    Parse(m);
    image::CopyMessageOver(14, 24);
    EXPECT_STREQ(image::Message(14), "a muc");
    EXPECT_STREQ(image::Message(15), "M15");
}

TEST_F(TableTest, MissingEntriesReadAsEmpty) {
    auto m = fixture::Messages();
    // Messages() fills entries 0 to 65, so the added text becomes entry 66 and 67 is the first
    // index past the end.
    m.push_back("extra");
    Parse(m);
    EXPECT_STREQ(image::Message(66), "extra");
    EXPECT_STREQ(image::Message(67), "");
    EXPECT_STREQ(image::Message(1000), "");
}

}  // namespace

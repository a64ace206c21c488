// The message log: one item per AppendLogLine, lines of a text, and the
// system error report, against a recording WinSendDlgItemMsg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os2/doscalls.h"
#include "platform/os2/system_state.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"
#include "tests/os2/fake_window.h"

namespace {

using Items = std::vector<std::string>;

// Each test starts with an empty recording and a made-up dialog handle. The handle only has to be
// recognisable in the recorded messages, since no real window receives them.
class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_window::Reset();
        os2::DialogWindow = 0x1234;
    }
    // 101 is the id of the list box that the log appends to.
    Items Log() const { return fake_window::Items(101); }
};

TEST_F(MessageLogTest, AppendLogLineDropsLineFeedsAndScrollsToTheEnd) {
    os2::AppendLogLine("\nWorking... This may take some time");
    os2::AppendLogLine("one\r\ntwo\n");
    os2::AppendLogLine("");
    // Line feeds vanish but carriage returns stay, so "one\r\ntwo\n" is one item with the CR
    // inside. An empty line still adds an item.
    EXPECT_EQ(Log(), (Items{"Working... This may take some time", "one\rtwo", ""}));

    auto sent = fake_window::Messages();
    // Three lines with three messages each: insert, ask for the count, scroll.
    ASSERT_EQ(sent.size(), 9u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[3 * i].dialog, 0x1234u);
        EXPECT_EQ(sent[3 * i].id, 101);
        EXPECT_EQ(sent[3 * i].msg, LM_INSERTITEM);
        EXPECT_EQ(sent[3 * i].mp1, 0xFFFFu);  // LIT_END
        EXPECT_EQ(sent[3 * i + 1].msg, LM_QUERYITEMCOUNT);
        EXPECT_EQ(sent[3 * i + 2].msg, LM_SETTOPINDEX);
        EXPECT_EQ(sent[3 * i + 2].mp1, i + 1);  // one past the newest item
    }
}

struct TextRow {
    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    const char* text;
    Items items;
};

class AppendLogTextTest : public MessageLogTest, public ::testing::WithParamInterface<TextRow> {};

// The character before a line feed is dropped whatever it is, as it is taken for the CR. "A\nB"
// therefore loses its A.
TEST_P(AppendLogTextTest, CutsAtLineFeedsAndDropsTheCharacterBefore) {
    os2::AppendLogText(GetParam().text);
    EXPECT_EQ(Log(), GetParam().items);
}

// A text that ends in a line feed gets no extra empty item, and a last line without one is kept
// whole. In "\n\n" there is nothing to drop, so each feed gives an empty item.
INSTANTIATE_TEST_SUITE_P(
    Texts, AppendLogTextTest,
    ::testing::Values(TextRow{"CrLfEnded", "Label\r\nSecond\r\n", {"Label", "Second"}},
                      TextRow{"LastLineOpen", "Label\r\nSecond", {"Label", "Second"}},
                      TextRow{"OnlyCrLf", "\r\n", {""}}, TextRow{"BareLineFeed", "A\nB", {"", "B"}},
                      TextRow{"TwoLineFeeds", "\n\n", {"", ""}}, TextRow{"Empty", "", {}},
                      TextRow{"OneCharacter", "x", {"x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageLogTest, CodeZeroReportsNothing) {
    EXPECT_EQ(os2::ReportSystemError(0, 62), 0);
    EXPECT_TRUE(fake_window::Messages().empty());
}

TEST_F(MessageLogTest, ASystemErrorGivesTheHeaderAndTheSystemTextOnOneLine) {
    EXPECT_EQ(os2::ReportSystemError(21, 62), 21);
    Items log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "KOVA -   (062) error:");
    char text[500];
    USHORT length = 0;
    // The expected text is fetched from the same message file, so the test does not fix its
    // wording.
    DosGetMessage(nullptr, 0, text, sizeof text, 21, "OSO001.MSG", &length);
    std::string expected(text, length);
    for (char& c : expected)
        if (c == '\r' || c == '\n') c = ' ';
    EXPECT_EQ(log[1], expected);
    EXPECT_EQ(log[1].substr(log[1].size() - 2), "  ");  // the CR LF became blanks
    // The report leaves hard-error handling in this state when it returns.
    EXPECT_EQ(os2::HardErrorSetting, FERR_DISABLEEXCEPTION);
}

TEST_F(MessageLogTest, CodeOneAddsTheOperationLine) {
    EXPECT_EQ(os2::ReportSystemError(1, 128), 1);
    Items log = Log();
    // Code 1 gives header, system text and one extra line; the other codes tested here give two
    // items.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "KOVA -   (128) error:");
    EXPECT_EQ(log[2], "         or error during operation.");
}

TEST_F(MessageLogTest, LocationsHaveThreeDigits) {
    os2::ReportSystemError(31, 5);
    os2::ReportSystemError(31, 1234);
    Items log = Log();
    ASSERT_EQ(log.size(), 4u);
    // Three digits are a minimum: 5 is padded to 005, while 1234 is not cut.
    EXPECT_EQ(log[0], "KOVA -   (005) error:");
    EXPECT_EQ(log[2], "KOVA -   (1234) error:");
}

TEST_F(MessageLogTest, AMessageMissingFromTheFileShowsTheFilesOwnText) {
    os2::ReportSystemError(991, 66);
    Items log = Log();
    ASSERT_EQ(log.size(), 2u);
    // rfind from position 0 tests for a prefix. The substitute text also has to name the number
    // asked for.
    EXPECT_EQ(log[1].rfind("SYS0317: ", 0), 0u) << log[1];
    EXPECT_NE(log[1].find("991"), std::string::npos);
}

}  // namespace

// Version, the hard-error setting and the system message file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os2/doscalls.h"
#include "platform/os2/system_state.h"

namespace {

// One text for the environment variable and the two version bytes it must give. Rows whose text
// cannot be used expect the same 10 and 30 as the row without a setting.
struct VersionRow {
    // GoogleTest finds this by argument-dependent lookup and uses it to name a failing row. The
    // null setting needs a word of its own, because streaming a null char pointer is undefined.
    friend void PrintTo(const VersionRow& row, std::ostream* os) {
        *os << (row.setting ? row.setting : "unset");
    }
    const char* setting;  // KOVA_OS2_VERSION, or null for none
    BYTE major, minor;
};

class VersionTest : public ::testing::TestWithParam<VersionRow> {};

TEST_P(VersionTest, MinorVersionIsTheSecondByte) {
    // The null row removes the variable, so a value from the surrounding environment cannot reach
    // the test.
    if (GetParam().setting) setenv("KOVA_OS2_VERSION", GetParam().setting, 1);
    else unsetenv("KOVA_OS2_VERSION");
    USHORT version = 0;
    ASSERT_EQ(DosGetVersion(&version), NO_ERROR);
    unsetenv("KOVA_OS2_VERSION");
    // Looks at the result in memory order: for "20.10" byte 0 must be 20 and byte 1 must be 10,
    // which a little-endian machine reads as 0x0A14.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&version);
    EXPECT_EQ(bytes[0], GetParam().major);
    EXPECT_EQ(bytes[1], GetParam().minor);
}

// The last two rows fall back to 10.30: "twenty" is no number, and 300 does not fit in a byte and
// must not be cut to 44.
INSTANTIATE_TEST_SUITE_P(Settings, VersionTest,
                         ::testing::Values(VersionRow{nullptr, 10, 30}, VersionRow{"20.10", 20, 10},
                                           VersionRow{"10.20", 10, 20},
                                           VersionRow{"twenty", 10, 30},
                                           VersionRow{"20.300", 10, 30}));

TEST(HardErrors, DosErrorKeepsTheSetting) {
    EXPECT_EQ(DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION), NO_ERROR);
    EXPECT_EQ(os2::HardErrorSetting, 2);
    // A refused value must leave the earlier setting in place, hence the second check for 2.
    EXPECT_EQ(DosError(7), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(os2::HardErrorSetting, 2);
}

// Fetches one message and hands back the return code through rc. The string is built from the
// reported length, not from a terminating null, and size must not exceed the 500 bytes of the
// buffer.
std::string Message(USHORT number, USHORT& rc, USHORT size = 500, const char* file = "OSO001.MSG") {
    char buffer[500];
    USHORT length = 0xFFFF;
    rc = DosGetMessage(nullptr, 0, buffer, size, number, file, &length);
    return std::string(buffer, length);
}

TEST(SystemMessages, EveryCodeTheRestorerMeetsHasOneLine) {
    for (USHORT code : {1,  2,  3,  4,  5,  6,  8,  13, 15,  19,  21,  24,
                        27, 29, 30, 31, 32, 38, 50, 87, 107, 110, 112, 121}) {
        USHORT rc = 0xFFFF;
        std::string text = Message(code, rc);
        EXPECT_EQ(rc, NO_ERROR) << code;
        char head[16];
        std::snprintf(head, sizeof head, "SYS%04u: ", code);
        // Searching backwards from position 0 can match only at the start, so code 21 must give a
        // text that begins with "SYS0021: ".
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // The first line break of any kind has to be the closing pair, which rules out a break
        // inside the text.
        EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2) << "one line: " << text;
    }
}

TEST(SystemMessages, MissingMessagesAndFilesSaySo) {
    USHORT rc = 0;
    // A number that is not found still yields a text: message 317, with the number asked for
    // filled in.
    std::string text = Message(4242, rc);
    EXPECT_EQ(rc, ERROR_MR_MID_NOT_FOUND);
    EXPECT_NE(text.find("4242"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("SYS0317: ", 0), 0u);

    text = Message(21, rc, 500, "OTHER.MSG");
    EXPECT_EQ(rc, ERROR_MR_UN_ACC_MSGF);
    EXPECT_NE(text.find("OTHER.MSG"), std::string::npos);

    // A directory in front and lower-case letters must not matter when the message file is
    // recognised.
    EXPECT_EQ(Message(21, rc, 500, "c:\\os2\\system\\oso001.msg").rfind("SYS0021: ", 0), 0u);
    EXPECT_EQ(rc, NO_ERROR);
}

TEST(SystemMessages, AShortBufferGetsTheStartOfTheText) {
    USHORT rc = 0;
    std::string full = Message(21, rc);
    // Ten bytes hold ten characters of text: none is given up for a terminating null, and the
    // reported length is the count copied, not the full length.
    std::string cut = Message(21, rc, 10);
    EXPECT_EQ(rc, ERROR_MR_MSG_TOO_LONG);
    EXPECT_EQ(cut, full.substr(0, 10));
}

}  // namespace

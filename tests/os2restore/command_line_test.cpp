// The window restorer's command line, one row per case.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pm/command_line.h"

namespace {

// A command line with the whole option state it must leave. Each field is compared in every row,
// so a row also shows which options stay at their start values, such as a delay of 5 and drive
// "a:".
struct OptionRow {
    std::vector<std::string> Arguments;  // after the program name
    uint16_t Format, Quick;
    // The number after /T is read up to the first character that does not fit: "/T12abc" gives 12,
    // and "/T" or "/Tx" gives 0. It is kept in 16 bits, so "/T65541" becomes 65541 - 65536 = 5.
    int16_t Delay;
    uint16_t Label, References, Message;
    // Port and file replace each other, and the last one given wins: "/PMF=out.txt" followed by
    // "/PR3" leaves port '3' and no file. A print option without either keeps what was set, so
    // "/PL1" then "/PL" still has port '1'.
    char Port;
    // Null and "" are different results: "/PLF" without a name must give an empty text, not a null
    // pointer.
    const char* File;  // expected PrintFile text, or null
    // Only an argument of exactly two characters ending in a colon names a drive, so "c:\" is
    // ignored while "/:" is taken. With "b:" and "d:" the later one counts, and letter case is
    // kept.
    const char* Drive;
    uint16_t DriveGiven;
};

// GoogleTest calls this through argument-dependent lookup, so a failing row appears as the command
// line a user would type.
void PrintTo(const OptionRow& row, std::ostream* out) {
    *out << "restore";
    for (const auto& argument : row.Arguments) *out << " " << argument;
}

class CommandLineTest : public ::testing::TestWithParam<OptionRow> {};

TEST_P(CommandLineTest, SetsTheOptionState) {
    const OptionRow& row = GetParam();
    // The strings own the text that argv points into, so the vector must be complete before the
    // first pointer is taken: growing it later could move the characters.
    std::vector<std::string> storage{"restore"};
    storage.insert(storage.end(), row.Arguments.begin(), row.Arguments.end());
    std::vector<char*> argv;
    for (auto& text : storage) argv.push_back(text.data());

    os2::CommandLineOptions options;
    // The array has no closing null pointer here, so the parser has to go by the count.
    os2::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options);

    EXPECT_EQ(options.FormatMode, row.Format);
    EXPECT_EQ(options.QuickStart, row.Quick);
    EXPECT_EQ(options.QuitDelay, row.Delay);
    EXPECT_EQ(options.PrintLabelAtStart, row.Label);
    EXPECT_EQ(options.PrintReferencesAtStart, row.References);
    EXPECT_EQ(options.PrintMessageAtStart, row.Message);
    EXPECT_EQ(options.PrinterPort, row.Port);
    if (row.File) {
        // Stops the test on a null pointer, so that the text comparison below only ever sees a
        // real string.
        ASSERT_NE(options.PrintFile, nullptr);
        EXPECT_STREQ(options.PrintFile, row.File);
    } else {
        EXPECT_EQ(options.PrintFile, nullptr);
    }
    EXPECT_STREQ(options.DriveName, row.Drive);
    EXPECT_EQ(options.DriveGivenOnCommandLine, row.DriveGiven);
}

// Arguments, /F, /Q, delay, /PL, /PR, /PM, port, file, drive, drive given.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(OptionRow{{}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"b:", "/Q"}, 0, 1, 5, 0, 0, 0, 0, nullptr, "b:", 1},
                      OptionRow{{"b:", "/Q", "/T0"}, 0, 1, 0, 0, 0, 0, 0, nullptr, "b:", 1},
                      OptionRow{{"C:"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "C:", 1},
                      OptionRow{{"c:\\"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"b:", "d:"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "d:", 1},
                      OptionRow{{"/f"}, 1, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"-Fanything"}, 1, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{
                          {"/PL2", "/PRF=notes.txt"}, 0, 0, 5, 1, 1, 0, 0, "notes.txt", "a:", 0},
                      OptionRow{{"/PMF=out.txt", "/PR3"}, 0, 0, 5, 0, 1, 1, '3', nullptr, "a:", 0},
                      OptionRow{{"/PL"}, 0, 0, 5, 1, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/PX1"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/PM3abc"}, 0, 0, 5, 0, 0, 1, '3', nullptr, "a:", 0},
                      OptionRow{{"/PLF:x.txt"}, 0, 0, 5, 1, 0, 0, 0, "x.txt", "a:", 0},
                      OptionRow{{"-plf=lower.txt"}, 0, 0, 5, 1, 0, 0, 0, "lower.txt", "a:", 0},
                      OptionRow{{"/PLF"}, 0, 0, 5, 1, 0, 0, 0, "", "a:", 0},
                      OptionRow{{"/PL1", "/PL"}, 0, 0, 5, 1, 0, 0, '1', nullptr, "a:", 0},
                      OptionRow{{"-quiet"}, 0, 1, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/T12abc"}, 0, 0, 12, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/T"}, 0, 0, 0, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/Tx"}, 0, 0, 0, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/T-5"}, 0, 0, -5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/t \t+7"}, 0, 0, 7, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/T65541"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/H"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0},
                      OptionRow{{"/:"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "/:", 1},
                      OptionRow{{"/", "-", "x"}, 0, 0, 5, 0, 0, 0, 0, nullptr, "a:", 0}));

// Parsing starts at index 0, not 1: a program started under the name "b:" selects that drive. The
// rows above are not affected, since their first word "restore" is neither an option nor a drive.
TEST(CommandLineTest, TheProgramNameIsExaminedToo) {
    std::string name = "b:", quick = "/Q";
    char* argv[] = {name.data(), quick.data()};
    os2::CommandLineOptions options;
    os2::ParseCommandLine(2, argv, options);
    EXPECT_STREQ(options.DriveName, "b:");
    EXPECT_EQ(options.DriveGivenOnCommandLine, 1);
    EXPECT_EQ(options.QuickStart, 1);
}

}  // namespace

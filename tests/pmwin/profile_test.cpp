// The profile: INI-style file named by KOVA_PROFILE, read as PrfQueryProfileString reads it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os2/win/pmshl.h"
#include "tests/support/temp_dir.h"

namespace {

// A null value means that the call must leave the buffer alone; an empty string means that it must
// write just the terminating NUL.
struct ProfileCase {
    const char* name;
    const char* app;
    const char* key;
    const char* fallback;
    ULONG capacity;
    ULONG length;  // returned, NUL included
    const char* value;
};

// The test framework finds this by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {
protected:
    // Written once for the suite. Binary mode keeps the line ends exactly as spelled, and the
    // stream closes on return, before a test reads the file.
    static void SetUpTestSuite() {
        dir_.emplace();
        path_ = dir_->Path("os2.ini");
        std::ofstream out(path_, std::ios::binary);
        out << "; the printer set-up\r\n"
               "[PM_SPOOLER]\r\n"
               "PRINTER=LASER;\r\n"
               "[PM_SPOOLER_PRINTER]\r\n"
               "LASER=LPT2;IBM4019;\r\n"
               "  SPACED  =  kept as is \r\n"
               "Empty=\r\n"
               "[Other]\r\n"
               "PRINTER=wrong app\r\n";
    }
    // Set again before each test because the variable belongs to the whole process and ProfileFile
    // changes it.
    void SetUp() override { setenv("KOVA_PROFILE", path_.c_str(), 1); }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::optional<kovatest::TempDir> dir_;
    static std::string path_;
};

std::optional<kovatest::TempDir> ProfileTest::dir_;
std::string ProfileTest::path_;

TEST_P(ProfileTest, ReadsOneValue) {
    const ProfileCase& c = GetParam();
    char buffer[64];
    // The filler shows whether anything was written. A case's capacity must not exceed the 64
    // bytes of this buffer.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, c.app, c.key, c.fallback, buffer, c.capacity),
              c.length);
    if (c.value != nullptr) {
        EXPECT_STREQ(buffer, c.value);
    } else {
        EXPECT_EQ(buffer[0], '#') << "nothing written without an entry";
    }
}

// Lengths count the NUL: "LASER;" is 6 + 1 = 7. Blanks around a key are dropped but those of the
// value stay, so "  kept as is " is 13 + 1 = 14. A capacity of 5 leaves four characters and the
// NUL, "LPT2". A missing entry gives 0 without a fallback, and 5 with "none".
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileTest,
    ::testing::Values(
        ProfileCase{"DefaultPrinter", "PM_SPOOLER", "PRINTER", nullptr, 64, 7, "LASER;"},
        ProfileCase{"PrinterPort", "PM_SPOOLER_PRINTER", "LASER", nullptr, 64, 14, "LPT2;IBM4019;"},
        ProfileCase{"KeyTrimmedValueKept", "PM_SPOOLER_PRINTER", "SPACED", nullptr, 64, 14,
                    "  kept as is "},
        ProfileCase{"EmptyValue", "PM_SPOOLER_PRINTER", "Empty", nullptr, 64, 1, ""},
        ProfileCase{"CutToTheBuffer", "PM_SPOOLER_PRINTER", "LASER", nullptr, 5, 5, "LPT2"},
        ProfileCase{"NoSuchKey", "PM_SPOOLER", "NOTHING", nullptr, 64, 0, nullptr},
        ProfileCase{"NamesMatchExactly", "pm_spooler", "PRINTER", nullptr, 64, 0, nullptr},
        ProfileCase{"DefaultForMissing", "PM_SPOOLER", "NOTHING", "none", 64, 5, "none"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// Without the fixture, so that no SetUp names a profile. An unset variable and a path to no file
// must give the same answer: 0.
TEST(ProfileFile, NoProfileMeansNoEntries) {
    unsetenv("KOVA_PROFILE");
    char buffer[16] = "untouched";
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "PRINTER", nullptr, buffer, 16),
              0u);
    EXPECT_STREQ(buffer, "untouched");
    setenv("KOVA_PROFILE", "/nonexistent/kova.ini", 1);
    EXPECT_EQ(PrfQueryProfileString(HINI_PROFILE, "PM_SPOOLER", "PRINTER", nullptr, buffer, 16),
              0u);
}

}  // namespace

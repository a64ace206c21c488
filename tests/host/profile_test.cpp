/*
 * Checks the lookup of a value by section and key, first in a profile parsed from memory, then in
 * one loaded from the file that KOVA_PROFILE names. A lookup that finds nothing gives nullopt.
 */
#include "platform/host/profile.h"

#include "tests/host/env_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace host {
namespace {

// PRINTER stands in two sections, so a lookup that ignored the section would show. Line ends are
// mixed on purpose: CRLF and LF must both be stripped from values.
constexpr std::string_view kProfile =
    "; user profile\r\n"
    "[PM_SPOOLER]\r\n"
    "PRINTER=PRINTER1;\r\n"
    "\r\n"
    "[PM_SPOOLER_PRINTER]\n"
    "PRINTER1=LPT1;IBMNULL;PRINTER1;\n"
    "FILEPRN=FILE;IBMNULL;\n"
    "  SPACED  = a=b \n"
    "# comment\n"
    "[Other]\n"
    "PRINTER=ELSEWHERE\n";

TEST(Profile, QueriesApplicationAndKeyExactly) {
    const Profile p = Profile::Parse(kProfile);
    EXPECT_EQ(p.Query("PM_SPOOLER", "PRINTER"), "PRINTER1;");
    EXPECT_EQ(p.Query("PM_SPOOLER_PRINTER", "PRINTER1"), "LPT1;IBMNULL;PRINTER1;");
    EXPECT_EQ(p.Query("PM_SPOOLER_PRINTER", "FILEPRN"), "FILE;IBMNULL;");
    // Only the key is trimmed. The value begins right after the first = and keeps its spaces and
    // the second =.
    EXPECT_EQ(p.Query("PM_SPOOLER_PRINTER", "SPACED"), " a=b ");
    EXPECT_EQ(p.Query("Other", "PRINTER"), "ELSEWHERE");
    EXPECT_EQ(p.Query("pm_spooler", "PRINTER"), std::nullopt);
    EXPECT_EQ(p.Query("PM_SPOOLER", "printer"), std::nullopt);
    EXPECT_EQ(p.Query("PM_SPOOLER", "NONE"), std::nullopt);
}

TEST(Profile, FromTheFileNamedByKovaProfile) {
    const std::string path = testing::TempPath("os2.ini");
    // The unnamed stream closes at the end of this statement, so the text is written out before it
    // is read.
    std::ofstream(path, std::ios::binary) << kProfile;
    EXPECT_EQ(Profile::FromEnvironment(testing::EnvOf({{"KOVA_PROFILE", path}}))
                  .Query("PM_SPOOLER", "PRINTER"),
              "PRINTER1;");
    EXPECT_EQ(Profile::FromEnvironment(testing::EnvOf({})).Query("PM_SPOOLER", "PRINTER"),
              std::nullopt);
    EXPECT_EQ(Profile::FromEnvironment(testing::EnvOf({{"KOVA_PROFILE", path + ".missing"}}))
                  .Query("PM_SPOOLER", "PRINTER"),
              std::nullopt);
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace host

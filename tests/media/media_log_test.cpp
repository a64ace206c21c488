/*
 * Checks the text log of drive operations, first the formatter for a single line and then a whole
 * drive table writing to one log. The table takes its settings from an environment the test
 * builds. A faults file makes one write fail with a chosen code, so the log can be compared with
 * what the caller got.
 */
#include "platform/media/media_log.h"

#include "platform/media/drive_table.h"
#include "tests/media/fake_env.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(MediaLog, FormatsOneLinePerOperation) {
    EXPECT_EQ(FormatLogLine("write", 'A', 3, 1, 0), "write A: 3 1 0\n");
    // An absent cylinder or head prints as a dash, which keeps the number of columns the same.
    EXPECT_EQ(FormatLogLine("getmedium", 'B', std::nullopt, std::nullopt, 31),
              "getmedium B: - - 31\n");
}

TEST(MediaLog, TableLogsEveryOperationTrackByTrackWithInjectedResults) {
    kovatest::TempDir dir;
    const std::string log = dir.Path("media.log");
    const std::string faults = dir.Path("faults");
    // The rule is spent after one match: the first write on cylinder 1 returns 30 and its repeat
    // returns 0.
    kovatest::WriteText(faults, "write c=1 code=30 times=1\n");
    std::string error;
    auto table = LoadDriveTable(
        testing::EnvOf({{"KOVA_DRIVE_A", "file:" + dir.Path("a.img") + ",faults=" + faults},
                        {"KOVA_DRIVE_B", "alias:A"},
                        {"KOVA_MEDIA_LOG", log}}),
        testing::NoHostDrives(), error);
    ASSERT_TRUE(table) << error;
    Drive& a = *table->At('a');
    DriveParams params;
    ASSERT_EQ(a.GetDefaultParams(params), 0);
    // No image file exists yet, so there is no medium to describe, although the defaults were
    // available.
    EXPECT_EQ(a.GetMediumParams(params), 31);
    ASSERT_EQ(a.SetParams(SetCommand::kReplaceMedium, params), 0);
    std::vector<SectorId> ids;
    // Size code 2 stands for 512-byte sectors, matching the 18 * 512 byte buffer below.
    for (std::uint8_t s = 1; s <= 18; ++s) ids.push_back({1, 0, s, 2});
    std::vector<std::uint8_t> track(18 * 512);
    EXPECT_EQ(a.FormatTrack(1, 0, ids), 0);
    EXPECT_EQ(a.WriteTrack(1, 0, 1, 18, track), 30);
    EXPECT_EQ(a.WriteTrack(1, 0, 1, 18, track), 0);
    // B reads what was written through A, but the log names the letter that was used.
    EXPECT_EQ(table->At('B')->ReadTrack(1, 0, 1, 18, track), 0);
    EXPECT_EQ(table->At('C')->Open(), code::kInvalidDrive);

    EXPECT_EQ(kovatest::ReadText(log),
              "getdefault A: - - 0\n"
              "getmedium A: - - 31\n"
              "setparams2 A: - - 0\n"
              "format A: 1 0 0\n"
              "write A: 1 0 30\n"
              "write A: 1 0 0\n"
              "read B: 1 0 0\n"
              "open C: - - 15\n");
}

TEST(MediaLog, UnwritableLogIsAnError) {
    std::string error;
    EXPECT_FALSE(LoadDriveTable(
        testing::EnvOf({{"KOVA_DRIVE_A", "none"}, {"KOVA_MEDIA_LOG", "/nonexistent/dir/log"}}),
        testing::NoHostDrives(), error));
    // Only the start of the message is compared; what follows the path is left open.
    EXPECT_EQ(error.rfind("KOVA_MEDIA_LOG: cannot open /nonexistent/dir/log", 0), 0u) << error;
}

}  // namespace
}  // namespace media

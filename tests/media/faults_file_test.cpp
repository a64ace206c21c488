/*
 * Covers fault injection from rule text to failing drive calls. ParseFaultRules turns each line
 * into a FaultRule or reports the line at fault, and ApplyFaults wraps a drive so that matching
 * calls return the rule's code instead of being carried out. The fixture puts such a wrapper
 * around a virtual diskette on a temporary image, and the order of calls in its tests matters
 * because rules count their uses.
 */
#include "platform/media/faults_file.h"

#include "platform/media/virtual_diskette.h"
#include "tests/media/pattern.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(FaultsFile, ParsesRules) {
    struct Row {
        const char* text;
        FaultRule rule;
    };
    // The rule fields are operation, cylinder, head, code, times and skip. A star and a key left
    // out mean the same: any cylinder or head, or no limit on times, each held as nullopt, while
    // skip defaults to 0. Extra spaces and a trailing carriage return are ignored, so files with
    // CR LF line ends work.
    const Row rows[] = {
        {"write c=3 h=1 code=30 times=1", {"write", 3, 1, 30, 1, 0}},
        {"format c=* h=* code=27 times=3", {"format", std::nullopt, std::nullopt, 27, 3, 0}},
        {"read code=31", {"read", std::nullopt, std::nullopt, 31, std::nullopt, 0}},
        {"getparams code=21 times=*",
         {"getparams", std::nullopt, std::nullopt, 21, std::nullopt, 0}},
        {"  open   code=15  ", {"open", std::nullopt, std::nullopt, 15, std::nullopt, 0}},
        {"write c=0 code=19 skip=2", {"write", 0, std::nullopt, 19, std::nullopt, 2}},
        {"setparams2 code=31\r", {"setparams2", std::nullopt, std::nullopt, 31, std::nullopt, 0}},
        {"* code=31 times=2", {"*", std::nullopt, std::nullopt, 31, 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        auto rules = ParseFaultRules(row.text, error);
        ASSERT_TRUE(rules) << error;
        ASSERT_EQ(rules->size(), 1u);
        EXPECT_EQ(rules->front(), row.rule);
    }
}

TEST(FaultsFile, SkipsCommentsAndBlankLines) {
    std::string error;
    auto rules = ParseFaultRules("# a test\n\n   \nwrite code=30\n# end\nread code=31\n", error);
    ASSERT_TRUE(rules) << error;
    ASSERT_EQ(rules->size(), 2u);
    // Rules keep the order of the file, so the second one is the read.
    EXPECT_EQ((*rules)[1].operation, "read");
}

TEST(FaultsFile, BadRulesNameLineAndFault) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"wirte code=30", "line 1: unknown operation 'wirte'"},
        {"write c=3", "line 1: missing code=N"},
        {"write code=0", "line 1: bad value in 'code=0'"},
        {"write code=x", "line 1: bad value in 'code=x'"},
        {"write c=-1 code=30", "line 1: bad value in 'c=-1'"},
        {"write code=30 times=0", "line 1: bad value in 'times=0'"},
        {"write code=30 when=now", "line 1: unknown key 'when'"},
        {"write code=30 once", "line 1: expected KEY=VALUE, got 'once'"},
        {"lock c=1 code=31", "line 1: c= and h= apply to format, write and read only"},
        {"read code=30\n\nformat code", "line 3: expected KEY=VALUE, got 'code'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(ParseFaultRules(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

TEST(FaultsFile, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(LoadFaultsFile("/nonexistent/faults.txt", error));
    EXPECT_EQ(error, "cannot read faults file /nonexistent/faults.txt");
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override { kovatest::WriteBytes(path_, std::vector<std::uint8_t>(1474560, 0)); }
    // The wrapper is the only handle to the diskette here, so every call the tests make passes
    // through the rules first. The text must hold valid rules.
    std::shared_ptr<Drive> With(const char* text) {
        std::string error;
        auto rules = ParseFaultRules(text, error);
        EXPECT_TRUE(rules) << error;
        return ApplyFaults(CreateVirtualDiskette(path_, std::nullopt), *rules);
    }
    Code Write(Drive& d, std::uint16_t c, std::uint16_t h) {
        return d.WriteTrack(c, h, 1, 18, track_);
    }
    Code Format(Drive& d, std::uint16_t c, std::uint16_t h) {
        std::vector<SectorId> ids;
        for (std::uint8_t s = 1; s <= 18; ++s) {
            ids.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), s, 2});
        }
        return d.FormatTrack(c, h, ids);
    }

    kovatest::TempDir dir_;
    // This initializer uses dir_, so dir_ must stay declared before it: members are initialized in
    // order of declaration.
    std::string path_ = dir_.Path("a.img");
    std::vector<std::uint8_t> track_ = testing::Pattern(18 * 512, 4);
};

TEST_F(FaultInjection, RuleFiresAtItsTrackForItsTimes) {
    auto drive = With("write c=3 h=1 code=30 times=1");
    // Head 0 does not match, so this write goes through and does not use up the rule's single
    // time.
    EXPECT_EQ(Write(*drive, 3, 0), 0);
    EXPECT_EQ(Write(*drive, 3, 1), 30);
    EXPECT_EQ(Write(*drive, 3, 1), 0);
    // The faulted write was not carried out: only the later one reached the file.
    EXPECT_EQ(kovatest::ReadBytes(path_)[(3 * 2 + 1) * 18 * 512], track_[0]);
}

// The three times are one count for the rule, not one per track: two are spent on track 0/0 and
// the third on 7/1, so the second format of 7/1 is carried out.
TEST_F(FaultInjection, AnyTrackThreeTimesThenCarriedOut) {
    auto drive = With("format c=* h=* code=27 times=3");
    EXPECT_EQ(Format(*drive, 0, 0), 27);
    EXPECT_EQ(Format(*drive, 0, 0), 27);
    EXPECT_EQ(Format(*drive, 7, 1), 27);
    EXPECT_EQ(Format(*drive, 7, 1), 0);
    EXPECT_EQ(Write(*drive, 7, 1), 0);
}

// Each rule keeps its own counters, so calls of one operation do not use up another's. Without h=
// the write rule matches both heads of cylinder 5, and without times= it never runs out.
TEST_F(FaultInjection, UnlimitedSkipGroupsAndOrder) {
    auto drive = With(
        "write c=5 code=31\n"
        "read skip=1 times=1 code=30\n"
        "getparams code=21 times=2\n"
        "setparams code=31 times=1\n");
    EXPECT_EQ(Write(*drive, 5, 0), 31);
    EXPECT_EQ(Write(*drive, 5, 1), 31);
    EXPECT_EQ(Write(*drive, 5, 1), 31);
    EXPECT_EQ(Write(*drive, 6, 0), 0);

    std::vector<std::uint8_t> back(18 * 512);
    // With skip=1 and times=1 the first read passes, the second fails and the third passes again.
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, back), 0);
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, back), 30);
    EXPECT_EQ(drive->ReadTrack(0, 0, 1, 18, back), 0);

    DriveParams params;
    // One getparams rule covers both the default and the medium query, so each spends one of its
    // two times. The third call succeeds and fills the params handed to SetParams next.
    EXPECT_EQ(drive->GetDefaultParams(params), 21);
    EXPECT_EQ(drive->GetMediumParams(params), 21);
    EXPECT_EQ(drive->GetMediumParams(params), 0);

    EXPECT_EQ(drive->SetParams(SetCommand::kReplaceDefault, params), 31);
    EXPECT_EQ(drive->SetParams(SetCommand::kReplaceDefault, params), 0);
}

TEST_F(FaultInjection, OtherOperations) {
    auto drive = With("open code=15\nlock code=31 times=1\nremovable code=15\npresence code=21\n");
    EXPECT_EQ(drive->Open(), 15);
    EXPECT_EQ(drive->Lock(), 31);
    EXPECT_EQ(drive->Lock(), 0);
    bool removable = false;
    EXPECT_EQ(drive->QueryRemovable(removable), 15);
    EXPECT_EQ(drive->QueryPresence(), 21);
    // The lock rule matches Lock alone; Unlock is an operation of its own.
    EXPECT_EQ(drive->Unlock(), 0);
}

}  // namespace
}  // namespace media

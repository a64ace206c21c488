// OpenTargetDrive for every answer it gives, and ReleaseDrive.
#include <gtest/gtest.h>

#include "disk/drive_check.h"
#include "disk/drive_state.h"
#include "image/restore_state.h"
#include "platform/media/drive.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/drives.h"
#include "platform/os2/win/pmwin.h"
#include "tests/disk/disk_fixture.h"
#include "tests/os2/drive_table_fixture.h"
#include "tests/os2/fake_window.h"

namespace {

// One call of OpenTargetDrive: the drive behind A:, the image's geometry, and the answer, log and
// globals expected afterwards.
struct CheckRow {
    friend void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::string driveA;  // KOVA_DRIVE_A; "@" = the test's folder
    std::string faults;  // rules for A:, or empty
    const char* driveName;
    USHORT cylinders, heads, sectors;  // the image
    USHORT result;
    std::vector<std::string> log;
    bool open;  // DriveHandle stays set
    USHORT locked;
    USHORT formatMode;
};

// Ends in two spaces; the expected lines add a third one before their text.
const std::string kPrefix = "KOVA -  ";

// The answers fall into groups. 0 means the diskette has the image's format, 1 that it differs or
// its parameters were not ready, and 2 that it could not be read, which also sets FormatMode. The
// other values are error codes, and with them the drive stays open only for "Fixed".
// FortyCylinderImage answers 0 on an 80-cylinder diskette with the same heads and sectors, so a
// smaller cylinder count alone does not make the format differ.
std::vector<CheckRow> Rows() {
    return {
        {"SameFormat", "file:@d144.img", "", "a:", 80, 2, 18, 0, {}, true, 1, 0},
        {"UpperCaseName", "file:@d144.img", "", "A:", 80, 2, 18, 0, {}, true, 1, 0},
        {"OtherFormat", "file:@d720.img", "", "a:", 80, 2, 18, 1, {}, true, 1, 0},
        {"FortyCylinderImage", "file:@d720.img", "", "a:", 40, 2, 9, 0, {}, true, 1, 0},
        {"Unreadable31", "file:@d144.img", "getmedium code=31", "a:", 80, 2, 18, 2, {}, true, 1, 1},
        {"Unreadable30", "file:@d144.img", "getmedium code=30", "a:", 80, 2, 18, 2, {}, true, 1, 1},
        {"ParamsNotReady",
         "file:@d144.img",
         "getmedium code=21",
         "a:",
         80,
         2,
         18,
         1,
         {},
         true,
         1,
         0},
        {"Blank", "file:@missing.img", "", "a:", 80, 2, 18, 2, {}, true, 1, 1},
        {"NoDrive", "none", "", "a:", 80, 2, 18, 15, {}, false, 0, 0},
        {"NotReady", "file:@d144.img,empty", "", "a:", 80, 2, 18, 21, {}, false, 0, 0},
        {"LetterNotCurrent",
         "file:@d144.img",
         "open code=107",
         "a:",
         80,
         2,
         18,
         107,
         {"The diskette drive letter is not current, use only primary address."},
         false,
         0,
         0},
        {"OtherOpenFailure", "file:@d144.img", "open code=5", "a:", 80, 2, 18, 5, {}, false, 0, 0},
        {"Fixed",
         "fixed",
         "",
         "a:",
         80,
         2,
         18,
         991,
         {kPrefix + " Will not process a not removable media"},
         true,
         1,
         0},
        {"LockFailsUnnoticed",
         "file:@d144.img",
         "lock code=31",
         "a:",
         80,
         2,
         18,
         0,
         {},
         true,
         0,
         0},
        {"RemovableQueryFails",
         "file:@d144.img",
         "removable code=31",
         "a:",
         80,
         2,
         18,
         0,
         {kPrefix + " (066) error:", "SYS0031: The device reported a failure.  "},
         true,
         1,
         0},
    };
}

class OpenTargetDriveTest : public disk_test::DiskFixture,
                            public ::testing::WithParamInterface<CheckRow> {};

TEST_P(OpenTargetDriveTest, AnswersAndLogs) {
    const CheckRow& row = GetParam();
    os2_test::DriveTableFixture drives;
    drives.Diskette("d144.img", disk_test::k144);
    // 80 cylinders x 2 heads x 9 sectors x 512 bytes.
    drives.Diskette("d720.img", 737280);
    std::string value = row.driveA;
    // "file:@d144.img" becomes "file:", the test's folder and "d144.img". No file is made for
    // "missing.img", which is how the Blank row gets a diskette without a format.
    if (auto at = value.find('@'); at != std::string::npos) value.replace(at, 1, drives.Path(""));
    // The rules go into a file of their own, and its path is appended to the drive's value as one
    // more option.
    if (!row.faults.empty()) value += ",faults=" + drives.Faults("faults", row.faults + "\n");
    drives.Use({{'A', value}});
    // Replaces the 80/2/18 geometry of SetUp and has to come before the call, which compares the
    // diskette with it.
    SetGeometry(row.cylinders, row.heads, row.sectors);

    EXPECT_EQ(os2::OpenTargetDrive(row.driveName), row.result);
    EXPECT_EQ(Log(), row.log);
    EXPECT_EQ(os2::DriveHandle != 0, row.open);
    EXPECT_EQ(os2::DriveLocked, row.locked);
    EXPECT_EQ(image::FormatMode, row.formatMode);
}

INSTANTIATE_TEST_SUITE_P(Results, OpenTargetDriveTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Drive B: and its logical map.
class SecondLetterSource : public os2::DriveSource {
public:
    // Passes drive lookups on to the real source and answers the logical map query itself. `code`
    // is the query's result; `answer` reaches the caller only when `writes` is true, so a failure
    // that leaves the caller's variable alone can be told from one that fills it in.
    SecondLetterSource(std::shared_ptr<os2::DriveSource> inner, media::Code code, BYTE answer,
                       bool writes)
        : inner_(std::move(inner)), code_(code), answer_(answer), writes_(writes) {}
    std::shared_ptr<media::Drive> At(char letter) override { return inner_->At(letter); }
    media::Code LogicalMap(char, std::uint8_t& answer) override {
        if (writes_) answer = answer_;
        return code_;
    }
    std::vector<char> CdRomLetters() override { return {}; }

private:
    std::shared_ptr<os2::DriveSource> inner_;
    media::Code code_;
    BYTE answer_;
    bool writes_;
};

class SecondLetterTest : public disk_test::DiskFixture {
protected:
    // Sets up B: as a drive with a 1.44M diskette of its own and a chosen answer to the map query.
    void UseB(media::Code code, BYTE answer, bool writes) {
        drives_.Use({{'B', "file:" + drives_.Diskette("b.img", disk_test::k144)}});
        // The wrapper takes the source that is current at this moment, so drives_.Use has to run
        // first.
        os2::UseDriveSource(
            std::make_shared<SecondLetterSource>(os2::Drives(), code, answer, writes));
    }
    os2_test::DriveTableFixture drives_;
};

TEST_F(SecondLetterTest, ASecondLetterOfADriveIsRefusedUnlocked) {
    for (const char* name : {"b:", "B:"}) {
        SCOPED_TRACE(name);
        // Both names run in one test, so the first pass's message has to be cleared before the log
        // is compared again.
        fake_window::Reset();
        // Here the map's answer comes from the real drive table: B: is only another name for A:.
        drives_.Use(
            {{'A', "file:" + drives_.Diskette("a.img", disk_test::k144)}, {'B', "alias:A"}});
        EXPECT_EQ(os2::OpenTargetDrive(name), 107);
        EXPECT_EQ(Log(), (std::vector<std::string>{
                             "Do not use second logical address, use only primary address."}));
        EXPECT_EQ(os2::DriveLocked, 0);
        EXPECT_NE(os2::DriveHandle, 0);  // stays open until the end of the restore
        // Closed by hand because TearDown closes just the handle that is set at the end; the
        // second pass needs to start without one.
        DosClose(os2::DriveHandle);
        os2::DriveHandle = 0;
    }
}

TEST_F(SecondLetterTest, AFailedMapKeepsItsPresetAndRefuses) {
    // Nothing is written to the answer, so the 0 given here never arrives. The refusal with 107
    // therefore rests on the value the caller had put there beforehand.
    UseB(31, 0, false);
    EXPECT_EQ(os2::OpenTargetDrive("B:"), 107);
    EXPECT_EQ(os2::DriveLocked, 0);
}

TEST_F(SecondLetterTest, AFailedMapThatAnswered0IsReportedAndEndsTheCheck) {
    // The same failure, but now the answer is overwritten with 0, which does not count as a second
    // letter. The error is logged, yet the call returns 0, so a result of 0 alone does not prove
    // that the drive was locked.
    UseB(31, 0, true);
    EXPECT_EQ(os2::OpenTargetDrive("B:"), 0);
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], kPrefix + " (062) error:");
    EXPECT_EQ(os2::DriveLocked, 0);  // none of the later steps ran
}

TEST_F(SecondLetterTest, AMapNotReadyAnswers21Unreported) {
    // Code 21 is returned as it is, although the answer was 0 as in the test above, and it leaves
    // no line in the log.
    UseB(21, 0, true);
    EXPECT_EQ(os2::OpenTargetDrive("B:"), 21);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SecondLetterTest, BOfItsOwnGoesThroughTheCheck) {
    // The map succeeds and answers 0, so B: passes and is locked like A:.
    UseB(0, 0, true);
    EXPECT_EQ(os2::OpenTargetDrive("b:"), 0);
    EXPECT_EQ(os2::DriveLocked, 1);
}

class ReleaseDriveTest : public disk_test::DiskFixture {
protected:
    os2_test::DriveTableFixture drives_;
};

TEST_F(ReleaseDriveTest, UnlocksAndClosesQuietly) {
    drives_.Use({{'A', "file:" + drives_.Diskette("a.img", disk_test::k144)}});
    ASSERT_EQ(os2::OpenTargetDrive("a:"), 0);
    ASSERT_EQ(os2::DriveLocked, 1);
    os2::ReleaseDrive();
    EXPECT_EQ(os2::DriveLocked, 0);
    EXPECT_EQ(os2::DriveHandle, 0);
    EXPECT_TRUE(Log().empty());
    auto lines = drives_.LogLines();
    // The check on the size guards the index below: size() - 2 would wrap around on a shorter log.
    ASSERT_GE(lines.size(), 2u);
    // The unlock needs the open handle, so it has to be logged before the close.
    EXPECT_EQ(lines[lines.size() - 2], "unlock A: - - 0");
    EXPECT_EQ(lines.back(), "close A: - - 0");
}

TEST_F(ReleaseDriveTest, NothingWithoutADrive) {
    // SetUp left DriveHandle at 0; the call must not send a single window message.
    os2::ReleaseDrive();
    EXPECT_TRUE(fake_window::Messages().empty());
}

TEST_F(ReleaseDriveTest, AnUnlockAnswering6IsNotReportedTheCloseStillHappens) {
    drives_.Use({{'A', "file:" + drives_.Diskette("a.img", disk_test::k144) +
                           ",faults=" + drives_.Faults("f", "unlock code=6\n")}});
    ASSERT_EQ(os2::OpenTargetDrive("a:"), 0);
    os2::ReleaseDrive();
    // The flag is cleared only by an unlock that succeeds, so it still reads 1 although the handle
    // is closed.
    EXPECT_EQ(os2::DriveLocked, 1);
    EXPECT_EQ(os2::DriveHandle, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(drives_.LogLines().back(), "close A: - - 0");
}

TEST_F(ReleaseDriveTest, OtherUnlockFailuresAreReportedAt71) {
    drives_.Use({{'A', "file:" + drives_.Diskette("a.img", disk_test::k144) +
                           ",faults=" + drives_.Faults("f", "unlock code=31\n")}});
    ASSERT_EQ(os2::OpenTargetDrive("a:"), 0);
    os2::ReleaseDrive();
    auto log = Log();
    // Two lines: the prefixed one with the place number, then the system's text for the code, as
    // in the RemovableQueryFails row.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], kPrefix + " (071) error:");
}

}  // namespace

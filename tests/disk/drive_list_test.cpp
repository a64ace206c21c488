// The drive list: which letters land in list box 113, in which order, and
// which letters are probed how.
#include <gtest/gtest.h>

#include <cstdlib>

#include "disk/drive_list.h"
#include "disk/drive_state.h"
#include "platform/os2/ioctl_record.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/restorer_state.h"
#include "tests/disk/disk_fixture.h"
#include "tests/os2/drive_table_fixture.h"
#include "tests/os2/fake_window.h"

namespace {

using Items = std::vector<std::string>;

// One set of drives and the lines the list box must then show, in order.
struct ListRow {
    friend void PrintTo(const ListRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::map<char, std::string> drives;  // "@" = a 1.44M diskette file of the test
    Items listed;
    std::string neverTouched;  // letters no drive operation may reach
};

// A: is listed in each row, even where it is "none". An alias gets no line of its own, and a drive
// without a readable diskette is still listed. The limit lies at 80 cylinders: a drive with 80 is
// listed, one with 83 is not.
std::vector<ListRow> Rows() {
    return {
        {"OneDriveServesAAndB", {{'A', "file:@"}, {'B', "alias:A"}}, {"A:"}, ""},
        {"TwoDrives", {{'A', "file:@"}, {'B', "file:@"}}, {"A:", "B:"}, ""},
        {"CdRomAtE", {{'A', "file:@"}, {'E', "cdrom"}}, {"A:"}, "E"},
        // The second CD-ROM goes through the tests; its stand-in reports a
        // disk far beyond 80 cylinders.
        {"CdRomsAtEAndF", {{'A', "file:@"}, {'E', "cdrom"}, {'F', "cdrom"}}, {"A:"}, "E"},
        {"HardDisk", {{'A', "file:@"}, {'C', "fixed"}}, {"A:"}, ""},
        {"NoMedium", {{'A', "file:@"}, {'D', "file:@,empty"}}, {"A:", "D:"}, ""},
        {"BlankDiskette", {{'A', "file:@"}, {'D', "file:@blank.img"}}, {"A:", "D:"}, ""},
        {"EightyThreeCylinders", {{'A', "file:@"}, {'D', "file:@,cyl=83"}}, {"A:"}, ""},
        {"EightyCylinders", {{'A', "file:@"}, {'D', "file:@,cyl=80"}}, {"A:", "D:"}, ""},
        {"NetworkDrive", {{'A', "file:@"}, {'G', "remote"}}, {"A:"}, ""},
        {"TapeAndOptical", {{'A', "file:@"}, {'D', "tape"}, {'E', "optical"}}, {"A:"}, ""},
        {"NoSuchDrives", {{'A', "none"}}, {"A:"}, ""},
        {"ExternalDiskettes",
         {{'A', "file:@"}, {'C', "fixed"}, {'D', "file:@"}, {'F', "file:@"}},
         {"A:", "D:", "F:"},
         ""},
    };
}

class DriveListTest : public disk_test::DiskFixture,
                      public ::testing::WithParamInterface<ListRow> {};

TEST_P(DriveListTest, ListsTheLettersThatCanTakeTheImage) {
    os2_test::DriveTableFixture drives;
    std::map<char, std::string> values;
    for (auto [letter, value] : GetParam().drives) {
        // Fills in the file's path and keeps the options behind it. For D: with "file:@,cyl=83"
        // the rest is ",cyl=83", so the file is "D.img" and the flags are ",cyl=83". With
        // "file:@blank.img" the rest names the file itself and there are no flags. Values without
        // "@", such as "cdrom", pass unchanged.
        if (auto at = value.find('@'); at != std::string::npos) {
            std::string rest = value.substr(at + 1);
            std::string file = rest.empty() || rest[0] == ',' ? std::string(1, letter) + ".img"
                                                              : rest.substr(0, rest.find(','));
            // blank.img is not created, so that drive finds no diskette image under its path.
            if (file != "blank.img") drives.Diskette(file, disk_test::k144);
            std::string flags =
                rest.find(',') != std::string::npos ? rest.substr(rest.find(',')) : "";
            value = value.substr(0, at) + drives.Path(file) + flags;
        }
        values[letter] = value;
    }
    drives.Use(values);

    os2::ListDisketteDrives();

    EXPECT_EQ(fake_window::Items(os2::DriveListId), GetParam().listed);
    auto sent = fake_window::Messages();
    ASSERT_FALSE(sent.empty());
    // The selection has to be the last message sent, after the lines are in the box: mp1 is the
    // index of the line, mp2 says to select it.
    EXPECT_EQ(sent.back().id, os2::DriveListId);
    EXPECT_EQ(sent.back().msg, LM_SELECTITEM);
    EXPECT_EQ(sent.back().mp1, 0u);
    EXPECT_EQ(sent.back().mp2, 1u);
    // DriveName holds the last letter listed, while the selected line is the first. For TwoDrives
    // the box selects "A:" and DriveName is "B:".
    EXPECT_EQ(std::string(os2::DriveName), GetParam().listed.back());
    for (const std::string& line : drives.LogLines())
        for (char letter : GetParam().neverTouched)
            EXPECT_EQ(line.find(std::string(" ") + letter + ":"), std::string::npos) << line;
    // The worker's drive state is not touched.
    EXPECT_EQ(os2::DriveHandle, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveListTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Records the DosOpen calls made while the list is built, under a chosen system version.
class DriveListProbeTest : public disk_test::DiskFixture {
protected:
    void TearDown() override {
        // The environment and the observer belong to the whole process, so both are put back even
        // when a test stopped halfway.
        unsetenv("KOVA_OS2_VERSION");
        os2::ObserveDosOpen(nullptr);
        DiskFixture::TearDown();
    }
    // Null stands for a machine where the variable is not set, so a value from outside the test
    // must be removed too.
    std::vector<os2::DosOpenCall> ListWithVersion(const char* version) {
        if (version) setenv("KOVA_OS2_VERSION", version, 1);
        else unsetenv("KOVA_OS2_VERSION");
        drives_.Use({{'A', "file:" + drives_.Diskette("a.img", disk_test::k144)},
                     {'B', "file:" + drives_.Diskette("b.img", disk_test::k144)},
                     {'D', "file:" + drives_.Diskette("d.img", disk_test::k144)},
                     {'E', "cdrom"}});
        std::vector<os2::DosOpenCall> opens;
        // The observer holds a reference to the local `opens`, so it has to be taken out again
        // before this function returns.
        os2::ObserveDosOpen([&](const os2::DosOpenCall& c) { opens.push_back(c); });
        os2::ListDisketteDrives();
        os2::ObserveDosOpen(nullptr);
        return opens;
    }
    os2_test::DriveTableFixture drives_;
};

TEST_F(DriveListProbeTest, ProbesOpenWithoutCacheUnlessTheMinorVersionIs10) {
    struct Row {
        const char* version;
        USHORT mode;
    };
    for (Row row : {Row{nullptr, 0xD0A0}, Row{"20.10", 0xC0A0}, Row{"10.10", 0xC0A0},
                    Row{"20.00", 0xD0A0}, Row{"10.30", 0xD0A0}}) {
        SCOPED_TRACE(row.version ? row.version : "unset");
        auto opens = ListWithVersion(row.version);
        // A: is listed without being opened. The size is asserted because the lines below index
        // the three calls.
        ASSERT_EQ(opens.size(), 3u);  // B:, the CD-ROM driver, D:
        EXPECT_EQ(opens[0].name, "B:");
        EXPECT_EQ(opens[0].openMode, row.mode);
        EXPECT_EQ(opens[1].name, "CD-ROM2$");
        EXPECT_EQ(opens[1].openMode, 0x0040);
        EXPECT_EQ(opens[2].name, "D:");
        EXPECT_EQ(opens[2].openMode, row.mode);
        // All three opens, the driver's included, carry the same open flags.
        for (const auto& open : opens) EXPECT_EQ(open.openFlags, 0x0001);
    }
}

}  // namespace

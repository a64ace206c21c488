/*
 * Follows a drive setting from text to working drive. ParseDriveEntry turns one value into a
 * DriveEntry, and LoadDriveTable reads the KOVA_DRIVE_ variables through a fake environment and
 * builds a table of drives, or fails with an error naming the variable. When no variable is set,
 * the letters come from what the host reports, which DefaultDriveEntries is tested for on its own.
 * The later tests then question the drives in the table by letter.
 */
#include "platform/media/drive_table.h"

#include "tests/media/fake_env.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace media {
namespace {

using Type = DriveEntry::Type;

// All fields besides type and target keep their defaults, so comparing a parsed entry with this
// one also shows that no flag was set by accident.
DriveEntry Entry(Type type, std::string target = {}) {
    DriveEntry s;
    s.type = type;
    s.target = std::move(target);
    return s;
}

TEST(DriveEntry, ParsesKindsTargetsAndFlags) {
    struct Row {
        const char* text;
        DriveEntry entry;
    };
    // This is the entry expected from the last row, where all flags are combined: type=9 has to
    // arrive as k2880K and cyl=83 as a number.
    DriveEntry flagged = Entry(Type::kFile, "/tmp/a.img");
    flagged.readOnly = true;
    flagged.empty = true;
    flagged.cylinders = 83;
    flagged.deviceType = DeviceType::k2880K;
    flagged.faultsPath = "/tmp/f.txt";
    // The row spells the letter in lower case, and the entry must hold it in upper case.
    DriveEntry alias = Entry(Type::kAlias);
    alias.aliasOf = 'A';
    const Row rows[] = {
        {"file:/tmp/a.img", Entry(Type::kFile, "/tmp/a.img")},
        {"file:rel/dir/b.img", Entry(Type::kFile, "rel/dir/b.img")},
        {"device:/dev/fd0", Entry(Type::kDevice, "/dev/fd0")},
        {"fixed", Entry(Type::kFixed)},
        {"cdrom", Entry(Type::kCdRom)},
        {"tape", Entry(Type::kTape)},
        {"optical", Entry(Type::kOptical)},
        {"remote", Entry(Type::kRemote)},
        {"none", Entry(Type::kNone)},
        {"alias:a", alias},
        {"file:/tmp/a.img,ro,empty,cyl=83,type=9,faults=/tmp/f.txt", flagged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        auto entry = ParseDriveEntry(row.text, error);
        ASSERT_TRUE(entry) << error;
        EXPECT_EQ(*entry, row.entry);
    }
}

// Parsing and naming must agree on the spelling of each kind, so the name is fed back through the
// parser. A new kind has to be added to this list to be covered.
TEST(DriveEntry, EachKindIsParsedByTheNameItIsShownBy) {
    const Type types[] = {Type::kFile,    Type::kDevice, Type::kFixed, Type::kCdRom, Type::kTape,
                          Type::kOptical, Type::kRemote, Type::kAlias, Type::kNone};
    for (const Type type : types) {
        std::string text(DriveEntryKindName(type));
        // File, device and alias are rejected without a target, while a kind such as fixed is
        // rejected with one, so only these three get a suffix.
        if (type == Type::kFile || type == Type::kDevice) text += ":/x";
        if (type == Type::kAlias) text += ":A";
        std::string error;
        const auto entry = ParseDriveEntry(text, error);
        ASSERT_TRUE(entry) << text << ": " << error;
        EXPECT_EQ(entry->type, type) << text;
    }
}

TEST(DriveEntry, BadValuesSayWhatIsWrong) {
    struct Row {
        const char* text;
        const char* error;
    };
    // The target ends at the first comma, which is why "device:,ro" has an empty path rather than
    // one named ",ro". A trailing comma counts as an empty flag. Numbers must be digits to the end
    // and in range: 80x fails on its last character and 70000 exceeds 65535. Since ro takes no
    // value, "ro=1" is reported whole as an unknown flag.
    const Row rows[] = {
        {"", "no drive kind given"},
        {"flopy:/dev/fd0", "unknown kind 'flopy'"},
        {"file", "file: needs a path (file:PATH)"},
        {"file:", "file: needs a path (file:PATH)"},
        {"device:,ro", "device: needs a path (device:PATH)"},
        {"alias:", "alias: needs one drive letter A to Z (alias:L)"},
        {"alias:AB", "alias: needs one drive letter A to Z (alias:L)"},
        {"alias:1", "alias: needs one drive letter A to Z (alias:L)"},
        {"fixed:/dev/sda", "fixed takes no target"},
        {"file:a.img,rw", "unknown flag 'rw'"},
        {"file:a.img,", "empty flag"},
        {"file:a.img,cyl=0", "cyl= needs a number of cylinders from 1 to 65535"},
        {"file:a.img,cyl=80x", "cyl= needs a number of cylinders from 1 to 65535"},
        {"file:a.img,cyl=70000", "cyl= needs a number of cylinders from 1 to 65535"},
        {"file:a.img,type=10", "type= needs a device type from 0 to 9"},
        {"file:a.img,faults=", "faults= needs a path"},
        {"file:a.img,ro=1", "unknown flag 'ro=1'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(ParseDriveEntry(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

TEST(DriveTable, ErrorsNameTheVariable) {
    struct Row {
        std::map<std::string, std::string> env;
        const char* error;
    };
    // An alias must lead straight to a letter with a drive of its own. B may not name itself, nor
    // A when A has no variable, and C may not name B when B is itself an alias of A, so chains are
    // refused even if they end at a real drive. The last row shows that the faults file is read
    // while the table loads, not at first use.
    const Row rows[] = {
        {{{"KOVA_DRIVE_B", "floppy"}}, "KOVA_DRIVE_B: unknown kind 'floppy'"},
        {{{"KOVA_DRIVE_B", "alias:B"}},
         "KOVA_DRIVE_B: alias:B must name another letter that has a drive of its own"},
        {{{"KOVA_DRIVE_B", "alias:A"}},
         "KOVA_DRIVE_B: alias:A must name another letter that has a drive of its own"},
        {{{"KOVA_DRIVE_A", "fixed"}, {"KOVA_DRIVE_B", "alias:A"}, {"KOVA_DRIVE_C", "alias:B"}},
         "KOVA_DRIVE_C: alias:B must name another letter that has a drive of its own"},
        {{{"KOVA_DRIVE_A", "file:a.img,faults=/nonexistent/f"}},
         "KOVA_DRIVE_A: cannot read faults file /nonexistent/f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        std::string error;
        EXPECT_FALSE(LoadDriveTable(testing::EnvOf(row.env), testing::NoHostDrives(), error));
        EXPECT_EQ(error, row.error);
    }
}

TEST(DriveTable, BadFaultsFileNamesVariableFileAndLine) {
    kovatest::TempDir dir;
    const std::string faults = dir.Path("faults");
    // The first rule is valid, so the error has to count lines to reach 2. It quotes the bad c=x
    // and not the valid code that follows it.
    kovatest::WriteText(faults, "write code=30\nformat c=x code=27\n");
    std::string error;
    EXPECT_FALSE(LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_A", "file:a.img,faults=" + faults}}),
                                testing::NoHostDrives(), error));
    EXPECT_EQ(error, "KOVA_DRIVE_A: " + faults + ": line 2: bad value in 'c=x'");
}

TEST(DriveTable, DefaultsGiveTheMachinesDrivesLettersFromA) {
    struct Row {
        const char* name;
        std::set<std::string> nodes;
        std::vector<std::string> usb;
        std::vector<std::pair<char, DriveEntry>> expected;  // the letters that are not none
    };
    DriveEntry aliasA = Entry(Type::kAlias);
    aliasA.aliasOf = 'A';
    const DriveEntry fixed = Entry(Type::kFixed);
    // In these rows C stays the fixed disk whatever else is found. Floppy drives take letters
    // first and USB drives follow in the next free ones, passing over C: with one floppy and two
    // USB drives the letters are A, B and D. A single drive at A also gets B as its alias, so that
    // both diskette letters work.
    const Row rows[] = {
        {"nothing", {}, {}, {{'C', fixed}}},
        {"one floppy",
         {"/dev/fd0"},
         {},
         {{'A', Entry(Type::kDevice, "/dev/fd0")}, {'B', aliasA}, {'C', fixed}}},
        {"two floppies",
         {"/dev/fd0", "/dev/fd1"},
         {},
         {{'A', Entry(Type::kDevice, "/dev/fd0")},
          {'B', Entry(Type::kDevice, "/dev/fd1")},
          {'C', fixed}}},
        {"usb only",
         {},
         {"/dev/sdb"},
         {{'A', Entry(Type::kDevice, "/dev/sdb")}, {'B', aliasA}, {'C', fixed}}},
        {"floppy and two usb",
         {"/dev/fd0"},
         {"/dev/sdb", "/dev/sdc"},
         {{'A', Entry(Type::kDevice, "/dev/fd0")},
          {'B', Entry(Type::kDevice, "/dev/sdb")},
          {'C', fixed},
          {'D', Entry(Type::kDevice, "/dev/sdc")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entries = DefaultDriveEntries(testing::FakeHost(row.nodes, row.usb));
        // The letters are collected in order from A to Z and the ones without a drive are left
        // out, so an unexpected extra drive fails the comparison just as a missing one does.
        std::vector<std::pair<char, DriveEntry>> got;
        for (int i = 0; i < 26; ++i) {
            if (entries[i].type != Type::kNone)
                got.emplace_back(static_cast<char>('A' + i), entries[i]);
        }
        EXPECT_EQ(got, row.expected);
    }
}

// The host offers a floppy drive that would become A by default. Setting E alone switches all
// defaults off, including the fixed disk at C.
TEST(DriveTable, AnyVariableSetMeansOnlyTheLettersGiven) {
    std::string error;
    auto table = LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_E", "cdrom"}}),
                                testing::FakeHost({"/dev/fd0"}, {}), error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->At('A')->Kind(), DriveKind::kNone);
    EXPECT_EQ(table->At('C')->Kind(), DriveKind::kNone);
    EXPECT_EQ(table->At('E')->Kind(), DriveKind::kCdRom);
    // A character that is no letter still yields a drive object, of kind none, so the result of At
    // can be used here without a null check.
    EXPECT_EQ(table->At('?')->Kind(), DriveKind::kNone);
}

TEST(DriveTable, LogicalMapAndCdRomLetters) {
    std::string error;
    auto table = LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_A", "file:a.img"},
                                                {"KOVA_DRIVE_B", "alias:A"},
                                                {"KOVA_DRIVE_D", "file:d.img"},
                                                {"KOVA_DRIVE_E", "cdrom"},
                                                {"KOVA_DRIVE_F", "cdrom"}}),
                                testing::NoHostDrives(), error);
    ASSERT_TRUE(table) << error;
    // Both letters of a shared drive answer 1, the number of the letter that owns it, A. A drive
    // with a single letter, such as D, and a letter without a drive, such as Z, both answer 0.
    EXPECT_EQ(table->LogicalMap('B'), 1);
    EXPECT_EQ(table->LogicalMap('A'), 1);
    EXPECT_EQ(table->LogicalMap('D'), 0);
    EXPECT_EQ(table->LogicalMap('Z'), 0);
    EXPECT_EQ(table->At('B')->AliasOf(), 'A');
    EXPECT_EQ(table->At('A')->AliasOf(), std::nullopt);
    // The alias reports the kind of the drive behind it, so only AliasOf tells the two letters
    // apart.
    EXPECT_EQ(table->At('B')->Kind(), DriveKind::kDiskette);
    EXPECT_EQ(table->CdRomLetters(), (std::vector<char>{'E', 'F'}));
}

// The image file is never created, so the parameters B returns cannot come from a medium on disk.
// They are the ones set through A, which shows that both letters reach the same state.
TEST(DriveTable, AliasSharesItsDrivesMediumAndSettings) {
    kovatest::TempDir dir;
    std::string error;
    auto table = LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_A", "file:" + dir.Path("a.img")},
                                                {"KOVA_DRIVE_B", "alias:A"}}),
                                testing::NoHostDrives(), error);
    ASSERT_TRUE(table) << error;
    DriveParams p;
    ASSERT_EQ(table->At('A')->GetDefaultParams(p), 0);
    ASSERT_EQ(table->At('A')->SetParams(SetCommand::kReplaceMedium, p), 0);
    DriveParams viaB;
    EXPECT_EQ(table->At('B')->GetMediumParams(viaB), 0);
    EXPECT_EQ(viaB, p);
}

TEST(DriveTable, KindsAnswerTheDriveChecks) {
    struct Row {
        const char* value;
        DriveKind kind;
        Code open;
        Code presence;
        // The answer code and the flag are checked apart, because a fixed disk answers
        // successfully that it is not removable, while a remote drive fails the query.
        Code removableCode;
        bool removable;
        Code params;
        // This and the next field are compared only where params is kOk. In the remote and none
        // rows they are mere fillers.
        DeviceType type;
        bool over80;  // more than 80 cylinders
    };
    kovatest::TempDir dir;
    const std::string img = dir.Path("a.img");
    // 1,474,560 bytes is 80 cylinders of 2 heads and 18 sectors of 512 bytes, so the plain file
    // row has exactly 80 cylinders and is not over 80. With cyl=83 the same image reports more.
    kovatest::WriteBytes(img, std::vector<std::uint8_t>(1474560));
    // The rows keep only pointers into these strings, so the strings must outlive the table of
    // rows.
    const std::string file = "file:" + img;
    const std::string empty = file + ",empty";
    const std::string cyl = file + ",cyl=83";
    using namespace code;
    // The empty drive still opens and answers whether it is removable, because those concern the
    // drive. Presence and medium parameters concern the diskette and give kNotReady.
    const Row rows[] = {
        {file.c_str(), DriveKind::kDiskette, kOk, kOk, kOk, true, kOk, DeviceType::k1440K, false},
        {empty.c_str(), DriveKind::kDiskette, kOk, kNotReady, kOk, true, kNotReady,
         DeviceType::k1440K, false},
        {cyl.c_str(), DriveKind::kDiskette, kOk, kOk, kOk, true, kOk, DeviceType::k1440K, true},
        {"fixed", DriveKind::kFixed, kOk, kOk, kOk, false, kOk, DeviceType::kFixed, true},
        {"cdrom", DriveKind::kCdRom, kOk, kOk, kOk, true, kOk, DeviceType::k1440K, true},
        {"tape", DriveKind::kTape, kOk, kOk, kOk, true, kOk, DeviceType::kTape, true},
        {"optical", DriveKind::kOptical, kOk, kOk, kOk, true, kOk, DeviceType::kOptical, true},
        {"remote", DriveKind::kRemote, kNotSupported, kOk, kNotSupported, false, kNotSupported,
         DeviceType::k1440K, false},
        {"none", DriveKind::kNone, kInvalidDrive, kInvalidDrive, kInvalidDrive, false,
         kInvalidDrive, DeviceType::k1440K, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        std::string error;
        // Each row gets a fresh table with D as its only letter, so no state carries over from the
        // kind before.
        auto table = LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_D", row.value}}),
                                    testing::NoHostDrives(), error);
        ASSERT_TRUE(table) << error;
        Drive& d = *table->At('D');
        EXPECT_EQ(d.Kind(), row.kind);
        EXPECT_EQ(d.Open(), row.open);
        EXPECT_EQ(d.QueryPresence(), row.presence);
        // Starting from false makes the rows whose query fails well defined: the flag must still
        // be false afterwards.
        bool removable = false;
        EXPECT_EQ(d.QueryRemovable(removable), row.removableCode);
        EXPECT_EQ(removable, row.removable);
        DriveParams p;
        EXPECT_EQ(d.GetMediumParams(p), row.params);
        if (row.params == kOk) {
            EXPECT_EQ(p.deviceType, row.type);
            EXPECT_EQ(p.cylinders > 80, row.over80);
        }
        // Nothing but a diskette takes a track.
        std::vector<std::uint8_t> track(18 * 512);
        if (row.kind != DriveKind::kDiskette) {
            // Which code refuses the write is left open, as it may differ between kinds.
            EXPECT_NE(d.WriteTrack(0, 0, 1, 18, track), kOk);
        }
    }
}

// Both letters use the same full image, so any difference in their answers comes from the flags.
TEST(DriveTable, ReadOnlyAndEmptyFlags) {
    kovatest::TempDir dir;
    const std::string img = dir.Path("a.img");
    kovatest::WriteBytes(img, std::vector<std::uint8_t>(1474560));
    std::string error;
    auto table = LoadDriveTable(testing::EnvOf({{"KOVA_DRIVE_A", "file:" + img + ",ro"},
                                                {"KOVA_DRIVE_B", "file:" + img + ",ro,empty"}}),
                                testing::NoHostDrives(), error);
    ASSERT_TRUE(table) << error;
    std::vector<std::uint8_t> track(18 * 512);
    std::vector<SectorId> ids(18);
    // The index counts from 0 but sector numbers from 1, so ids[0] is sector 1 and ids[17] is
    // sector 18.
    for (std::uint8_t s = 0; s < 18; ++s) ids[s] = {0, 0, static_cast<std::uint8_t>(s + 1), 2};
    EXPECT_EQ(table->At('A')->WriteTrack(0, 0, 1, 18, track), code::kWriteProtect);
    EXPECT_EQ(table->At('A')->FormatTrack(0, 0, ids), code::kWriteProtect);
    EXPECT_EQ(table->At('A')->ReadTrack(0, 0, 1, 18, track), code::kOk);
    // B is read-only as well, yet the missing diskette is reported first: kNotReady wins over
    // kWriteProtect.
    EXPECT_EQ(table->At('B')->WriteTrack(0, 0, 1, 18, track), code::kNotReady);
    EXPECT_EQ(table->At('B')->FormatTrack(0, 0, ids), code::kNotReady);
    EXPECT_EQ(table->At('B')->ReadTrack(0, 0, 1, 18, track), code::kNotReady);
    DriveParams p;
    EXPECT_EQ(table->At('B')->GetDefaultParams(p), code::kOk);  // the drive is there
}

}  // namespace
}  // namespace media

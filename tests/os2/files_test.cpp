// Files through DosOpen and friends: open flags, actions, sharing, positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os2/doscalls.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

class FilesTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_.Path(name); }
    static std::string Contents(const std::string& path) { return kovatest::ReadText(path); }
    static void Put(const std::string& path, const std::string& text) {
        kovatest::WriteText(path, text);
    }

    kovatest::TempDir dir_;
};

TEST_F(FilesTest, CreateWriteAppendAndReadBack) {
    std::string path = Path("out.txt");
    HFILE h = 0;
    USHORT action = 0;
    // In the open flags the low digit covers an existing file (0 fail, 1 open, 2 replace) and the
    // next digit a missing one (0 fail, 1 create). So 0x0012 replaces or creates. Mode 0x0092 is
    // read-write and denies all sharing.
    ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0), NO_ERROR);
    EXPECT_NE(h, 0);
    EXPECT_EQ(action, FILE_CREATED);
    USHORT written = 0;
    ASSERT_EQ(DosWrite(h, "Label", 5, &written), NO_ERROR);
    EXPECT_EQ(written, 5);
    ASSERT_EQ(DosClose(h), NO_ERROR);
    // A closed handle must not stay valid, so a second close is refused.
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);

    // Open-or-create, read-write, deny none: appends after moving to the end.
    ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_ARCHIVED, 0x0011, 0x00C2, 0), NO_ERROR);
    EXPECT_EQ(action, FILE_EXISTED);
    // 99 cannot be the right answer, so the check below shows that the call filled it in.
    ULONG position = 99;
    ASSERT_EQ(DosChgFilePtr(h, 0, FILE_END, &position), NO_ERROR);
    EXPECT_EQ(position, 5u);
    ASSERT_EQ(DosWrite(h, "\r\n", 2, &written), NO_ERROR);
    // The file now holds 7 bytes. Reading from position 1 gives the last 6, "abel" with CR LF, and
    // leaves the position at 7.
    ASSERT_EQ(DosChgFilePtr(h, 1, FILE_BEGIN, &position), NO_ERROR);
    char buffer[16] = {};
    USHORT got = 0;
    ASSERT_EQ(DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(std::string(buffer, got), "abel\r\n");
    // Reading at the end is no error; a count of 0 is the sign.
    EXPECT_EQ(DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 0);  // the end of the file
    // 7 - 10 would be -3.
    EXPECT_EQ(DosChgFilePtr(h, -10, FILE_CURRENT, &position), ERROR_NEGATIVE_SEEK);
    DosClose(h);
    EXPECT_EQ(Contents(path), "Label\r\n");
}

TEST_F(FilesTest, OpenFlagsDecideWhatHappensToExistingAndMissingFiles) {
    std::string path = Path("f.txt");
    HFILE h = 0;
    USHORT action = 0;
    // 0x0001 opens an existing file and fails on a missing one, which it must not create.
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0001, 0x0090, 0), ERROR_OPEN_FAILED);
    EXPECT_FALSE(std::filesystem::exists(path));

    Put(path, "old text");
    ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0001, 0x0090, 0), NO_ERROR);
    EXPECT_EQ(action, FILE_EXISTED);
    USHORT written = 0;
    EXPECT_EQ(DosWrite(h, "x", 1, &written), ERROR_ACCESS_DENIED);  // opened read-only
    DosClose(h);

    // 0x0010 is the reverse: it creates a missing file and fails when the file is there.
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0010, 0x0092, 0), ERROR_OPEN_FAILED);
    ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0012, 0x0092, 0), NO_ERROR);
    EXPECT_EQ(action, FILE_TRUNCATED);
    DosClose(h);
    EXPECT_EQ(Contents(path), "");
}

TEST_F(FilesTest, DeniedSharingRefusesASecondOpenAndLeavesTheDataAlone) {
    std::string path = Path("shared.txt");
    Put(path, "first holder");
    HFILE first = 0, second = 0;
    USHORT action = 0;
    // 0x0092 denies others both reading and writing as long as this handle is open.
    ASSERT_EQ(DosOpen(path.c_str(), &first, &action, 0, 0, 0x0001, 0x0092, 0), NO_ERROR);
    // Replace-or-create would truncate: the refusal must come before that.
    EXPECT_EQ(DosOpen(path.c_str(), &second, &action, 0, 0, 0x0012, 0x0092, 0),
              ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Contents(path), "first holder");
    DosClose(first);

    // Deny none on both sides: both opens stand.
    ASSERT_EQ(DosOpen(path.c_str(), &first, &action, 0, 0, 0x0011, 0x00C2, 0), NO_ERROR);
    ASSERT_EQ(DosOpen(path.c_str(), &second, &action, 0, 0, 0x0011, 0x00C2, 0), NO_ERROR);
    // A later open that denies writing conflicts with the writers already there.
    HFILE third = 0;
    // 0x00A0 reads and denies writing to others. Nobody holding the file forbids this open; it
    // fails because both holders have write access.
    EXPECT_EQ(DosOpen(path.c_str(), &third, &action, 0, 0, 0x0001, 0x00A0, 0),
              ERROR_SHARING_VIOLATION);
    DosClose(first);
    DosClose(second);
    // The same open works once the writers are gone, so the refusal came from them and not from
    // the mode.
    ASSERT_EQ(DosOpen(path.c_str(), &third, &action, 0, 0, 0x0001, 0x00A0, 0), NO_ERROR);
    DosClose(third);
}

// The descriptors of the host: one each, so an open the layer refuses leaves none behind.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    // Listing the folder needs a descriptor of its own, which is counted too. It adds the same one
    // to each result, so comparing two results stays exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(FilesTest, AnOpenRefusedAfterTheHostOpenedTheFileLeavesNoDescriptor) {
    const std::string path = Path("held.txt");
    Put(path, "kept");
    std::filesystem::create_directory(Path("folder"));
    HFILE first = 0, h = 0;
    USHORT action = 0;
    ASSERT_EQ(DosOpen(path.c_str(), &first, &action, 0, 0, 0x0001, 0x0092, 0), NO_ERROR);
    // The baseline includes the descriptor of the first handle, which stays open through the three
    // refused opens: create-only on an existing file, a folder, and a file that is held.
    const std::size_t before = OpenDescriptors();
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0010, 0x0092, 0), ERROR_OPEN_FAILED);
    EXPECT_EQ(DosOpen(Path("folder").c_str(), &h, &action, 0, 0, 0x0001, 0x0040, 0),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0001, 0x0092, 0), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(DosClose(first), NO_ERROR);
    // One less than the baseline shows that closing gave back the descriptor of the first handle.
    EXPECT_EQ(OpenDescriptors(), before - 1);
    EXPECT_EQ(Contents(path), "kept");
}

TEST_F(FilesTest, BadArgumentsAreRefused) {
    HFILE h = 0;
    USHORT action = 0;
    std::string path = Path("x");
    // Access 3 is none of read, write and read-write. The sharing part 0x40 is valid, so the
    // access alone causes the refusal.
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0012, 0x0003 | 0x40, 0),
              ERROR_INVALID_ACCESS);
    EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, 0, 0x0012, 0x0002, 0),
              ERROR_INVALID_PARAMETER);  // no sharing mode
    // A drive name needs the direct-access bit in the mode; without it the open is refused.
    EXPECT_EQ(DosOpen("A:", &h, &action, 0, 0, 0x0001, 0x00C2, 0), ERROR_ACCESS_DENIED);
    // The handle is checked before the other arguments, so the null pointers do no harm. This
    // relies on 250 not being open.
    EXPECT_EQ(DosRead(250, nullptr, 0, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosChgFilePtr(0, 0, FILE_BEGIN, nullptr), ERROR_INVALID_HANDLE);
}

}  // namespace

namespace {

TEST_F(FilesTest, PrinterPortsWriteToTheHostsPortAndAreNotShared) {
    std::string port1 = Path("lpt1.out"), port2 = Path("lpt2.out");
    // The variables belong to the whole process, so they are set before the first open and removed
    // at the end to keep them from later tests.
    setenv("KOVA_LPT1", port1.c_str(), 1);
    setenv("KOVA_LPT2", port2.c_str(), 1);
    HFILE h = 0, other = 0;
    USHORT action = 0, written = 0;
    ASSERT_EQ(DosOpen("lpt1", &h, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0), NO_ERROR);
    // Case and a trailing colon make no difference: "lpt1" and "LPT1:" are one port, which the
    // first handle holds.
    EXPECT_EQ(DosOpen("LPT1:", &other, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0),
              ERROR_SHARING_VIOLATION);
    ASSERT_EQ(DosWrite(h, "Label", 5, &written), NO_ERROR);
    ASSERT_EQ(DosWrite(h, "\r\n", 2, &written), NO_ERROR);
    ULONG position = 0;
    // A port has no position, so moving to the end is refused here although it works on a file.
    EXPECT_EQ(DosChgFilePtr(h, 0, FILE_END, &position), ERROR_SEEK_ON_DEVICE);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    // The second port is separate from the first and writes to its own file.
    ASSERT_EQ(DosOpen("Lpt2:", &other, &action, 0, FILE_ARCHIVED, 0x0012, 0x0092, 0), NO_ERROR);
    DosWrite(other, "x", 1, &written);
    DosClose(other);
    unsetenv("KOVA_LPT1");
    unsetenv("KOVA_LPT2");
    EXPECT_EQ(Contents(port1), "Label\r\n");
    EXPECT_EQ(Contents(port2), "x");
    EXPECT_FALSE(std::filesystem::exists(Path("lpt1")));  // never taken for a file name
}

TEST_F(FilesTest, TonesAreRecordedAsTheyAreGiven) {
    std::string tones = Path("tones");
    setenv("KOVA_TONES", tones.c_str(), 1);
    EXPECT_EQ(DosBeep(100, 100), NO_ERROR);
    EXPECT_EQ(DosBeep(50, 300), NO_ERROR);
    // 20 Hz is below the lowest frequency DosBeep accepts, 37. The refused tone must leave no
    // line, so the file ends after two, each with frequency and then duration.
    EXPECT_EQ(DosBeep(20, 100), ERROR_INVALID_FREQUENCY);
    unsetenv("KOVA_TONES");
    EXPECT_EQ(Contents(tones), "100 100\n50 300\n");
}

}  // namespace

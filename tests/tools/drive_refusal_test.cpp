// Drives that must not be used: a file named as a virtual diskette that is no diskette image,
// and a block device that another program holds exclusively. kova write, kova read and the
// text restorer refuse them with one line naming the file or device, and nothing is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

constexpr std::size_t k144 = 1474560;

// The three programs that take a drive, each with the exit code of a drive that cannot be used.
struct DriveUser {
    const char* Name;
    int Exit;
    std::function<RunResult(const TempDir&, const std::string& entry)> Run;
};

RunResult RunRestorer(const TempDir& dir, const std::string& entry) {
    WriteText(dir.Path("keys"), "\r");
    RunOptions options;
    options.InputPath = dir.Path("keys");
    return RunProgram(
        "env", {"KOVA_SYSTEM=dos", "KOVA_TONES=off", entry, dir.Path("disk.exe"), "a:"}, options);
}

const DriveUser kUsers[] = {
    {"kova write", 6,
     [](const TempDir& dir, const std::string& entry) {
         return RunKovaWith({entry}, {"write", "-q", dir.Path("src.img"), "a:"});
     }},
    {"kova read", 6,
     [](const TempDir& dir, const std::string& entry) {
         return RunKovaWith({entry}, {"read", "-q", "a:", "-o", dir.Path("read.img")});
     }},
    {"text restorer", 224, RunRestorer},
};

// A source image and the self-restoring file made from it.
void MakeSource(const TempDir& dir) {
    WriteBytes(dir.Path("src.img"), SampleBytes(k144, 7));
    const RunResult built =
        RunKova({"build", "-o", dir.Path("disk.exe"), dir.Path("src.img"), "--stub", KOVA_STUB});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
}

struct NotADiskette {
    const char* Name;
    std::function<void(const TempDir&, const std::string& path)> Make;
};

const NotADiskette kFiles[] = {
    {"five megabytes",
     [](const TempDir&, const std::string& path) { WriteBytes(path, SampleBytes(5000000, 3)); }},
    {"a text", [](const TempDir&, const std::string& path) { WriteText(path, "notes\n"); }},
    {"a self-restoring file",
     [](const TempDir& dir, const std::string& path) {
         WriteBytes(path, ReadBytes(dir.Path("disk.exe")));
     }},
    {"one diskette byte too many",
     [](const TempDir&, const std::string& path) { WriteBytes(path, SampleBytes(k144 + 1, 5)); }},
};

TEST(DriveRefusal, AFileThatIsNoDisketteImageKeepsItsBytes) {
    TempDir dir;
    MakeSource(dir);
    for (const NotADiskette& file : kFiles) {
        for (const DriveUser& user : kUsers) {
            SCOPED_TRACE(std::string(file.Name) + " under " + user.Name);
            const std::string path = dir.Path("other.bin");
            file.Make(dir, path);
            const std::vector<uint8_t> before = ReadBytes(path);
            const RunResult r = user.Run(dir, "KOVA_DRIVE_A=file:" + path);
            EXPECT_EQ(r.ExitCode, user.Exit) << r.Err << r.Out;
            const std::string says = path + " holds " + std::to_string(before.size()) + " bytes";
            EXPECT_NE(r.Err.find(says), std::string::npos) << r.Err;
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_FALSE(Exists(dir.Path("read.img")));
        }
    }
}

// A loop device over a diskette image, detached at the end; skipped without root or loop
// devices.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& backing) {
        if (::geteuid() != 0 || ::access("/dev/loop-control", F_OK) != 0) return;
        const RunResult r = RunProgram("losetup", {"-f", "--show", backing});
        if (r.ExitCode == 0) path_ = r.Out.substr(0, r.Out.find('\n'));
    }
    ~LoopDevice() {
        if (!path_.empty()) RunProgram("losetup", {"-d", path_});
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST(DriveRefusal, ABlockDeviceHeldExclusivelyElsewhereIsRefused) {
    TempDir dir;
    MakeSource(dir);
    const std::string backing = dir.Path("diskette.img");
    WriteBytes(backing, SampleBytes(k144, 11));
    const std::vector<uint8_t> before = ReadBytes(backing);
    const LoopDevice loop(backing);
    if (loop.Path().empty()) GTEST_SKIP() << "needs root and a free loop device (losetup)";

    // What a mount does to the device it holds.
    const int holder = ::open(loop.Path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    for (const DriveUser& user : kUsers) {
        SCOPED_TRACE(user.Name);
        const RunResult r = user.Run(dir, "KOVA_DRIVE_A=device:" + loop.Path());
        EXPECT_EQ(r.ExitCode, user.Exit) << r.Err << r.Out;
        EXPECT_NE(r.Err.find(loop.Path() + " is in use by another program"), std::string::npos)
            << r.Err;
    }
    ::close(holder);
    EXPECT_EQ(ReadBytes(backing), before);

    // Let go, the same device takes the image.
    const RunResult r = kUsers[0].Run(dir, "KOVA_DRIVE_A=device:" + loop.Path());
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(ReadBytes(backing), ReadBytes(dir.Path("src.img")));
}

// A file system mounted from a device, unmounted at the end.
class Mount {
public:
    Mount(const std::string& device, const std::string& point) : point_(point) {
        mounted_ = RunProgram("mkfs.ext2", {"-q", device}).ExitCode == 0 &&
                   RunProgram("mkdir", {"-p", point}).ExitCode == 0 &&
                   RunProgram("mount", {device, point}).ExitCode == 0;
    }
    ~Mount() {
        if (mounted_) RunProgram("umount", {point_});
    }
    bool Mounted() const { return mounted_; }

private:
    std::string point_;
    bool mounted_ = false;
};

TEST(DriveRefusal, AMountedBlockDeviceIsRefusedAndSaysWhere) {
    TempDir dir;
    MakeSource(dir);
    WriteBytes(dir.Path("diskette.img"), std::vector<uint8_t>(k144, 0));
    const LoopDevice loop(dir.Path("diskette.img"));
    if (loop.Path().empty()) GTEST_SKIP() << "needs root and a free loop device (losetup)";
    const Mount mount(loop.Path(), dir.Path("mnt"));
    if (!mount.Mounted()) GTEST_SKIP() << "needs mkfs.ext2 and a mount of ext2";
    const std::vector<uint8_t> before = ReadBytes(dir.Path("diskette.img"));
    for (const DriveUser& user : kUsers) {
        SCOPED_TRACE(user.Name);
        const RunResult r = user.Run(dir, "KOVA_DRIVE_A=device:" + loop.Path());
        EXPECT_EQ(r.ExitCode, user.Exit) << r.Err << r.Out;
        EXPECT_NE(r.Err.find(loop.Path() + " is mounted on " + dir.Path("mnt")), std::string::npos)
            << r.Err;
    }
    EXPECT_EQ(ReadBytes(dir.Path("diskette.img")), before);
}

// A 720K image onto a 1.44M diskette in a drive that cannot format 720K (a device without UFI
// formatting answers 50): the image's write-error text, then the same words as kova write.
TEST(DriveRefusal, ADriveThatCannotFormatTheImagesFormatSaysSo) {
    TempDir dir;
    const RunResult made = RunProgram("mkfs.fat", {"-C", dir.Path("src.img"), "720"});
    if (made.ExitCode != 0) GTEST_SKIP() << "needs mkfs.fat (dosfstools)";
    const RunResult built =
        RunKova({"build", "-o", dir.Path("disk.exe"), dir.Path("src.img"), "--stub", KOVA_STUB});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;
    const std::string disk = dir.Path("usb.img");
    WriteBytes(disk, SampleBytes(k144, 9));
    const std::vector<uint8_t> before = ReadBytes(disk);
    const std::string entry = "KOVA_DRIVE_A=device:" + disk;

    const RunResult restored = RunRestorer(dir, entry);
    EXPECT_EQ(restored.ExitCode, 50) << restored.Err << restored.Out;
    const std::string all = restored.Out + restored.Err;
    const auto message = all.find("Write error, be sure the diskette is not write protected");
    const auto own = all.find("KOVA: A: not supported by this drive");
    EXPECT_NE(message, std::string::npos) << all;
    EXPECT_NE(own, std::string::npos) << all;
    EXPECT_EQ(ReadBytes(disk), before);

    const RunResult written = kUsers[0].Run(dir, entry);
    EXPECT_EQ(written.ExitCode, 6) << written.Err;
    EXPECT_NE(written.Err.find(": not supported by this drive"), std::string::npos) << written.Err;
    EXPECT_EQ(ReadBytes(disk), before);
}

}  // namespace
}  // namespace kovatest

// kova read --map: a rescue read in GNU ddrescue's mapfile format, stopped and
// resumed; the maps and images it refuses; the stop on a wrong format; the
// retries and the cylinders and heads a run covers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"
#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tools/drives/rescue_map.h"

extern char** environ;

namespace kovatest {
namespace {

constexpr std::size_t k144 = 1474560;
constexpr std::size_t kTrack = 18 * 512;

std::size_t SectorOffset(unsigned c, unsigned h, unsigned s) {
    return ((c * 2 + h) * 18 + s - 1) * 512;
}

void FillUnreadable(std::vector<uint8_t>& image, std::size_t offset) {
    for (std::size_t i = 0; i < 512; ++i) image[offset + i] = "-- UNREADABLE --"[i % 16];
}

// A virtual diskette of sample bytes, with faults of the test's choice.
class Rescue : public testing::Test {
protected:
    Rescue() : disk_(SampleBytes(k144, 7)) { WriteBytes(dir_.Path("a.img"), disk_); }

    RunResult Read(const std::string& faults, std::vector<std::string> args) {
        WriteText(dir_.Path("faults"), faults);
        args.insert(args.begin(), {"read", "a:", "-o", dir_.Path("out.img")});
        return RunKovaWith(
            {"KOVA_DRIVE_A=file:" + dir_.Path("a.img") + ",faults=" + dir_.Path("faults"),
             "KOVA_MEDIA_LOG=" + dir_.Path("media.log")},
            args);
    }
    RunResult ReadWithMap(const std::string& faults, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--map", dir_.Path("out.map")});
        return Read(faults, args);
    }
    RunResult DdrescueLog(const std::vector<std::string>& args) {
        const std::string tool = FindTool("ddrescuelog");
        if (tool.empty()) return {};
        std::vector<std::string> all = args;
        all.push_back(dir_.Path("out.map"));
        return RunProgram(tool, all);
    }

    TempDir dir_;
    std::vector<uint8_t> disk_;
};

// One sector of cylinder 6 stays unreadable (the whole track fails four times,
// the sector twice); every read of cylinder 50 head 0 fails.
constexpr const char* kBadSectors =
    "read c=6 h=1 code=30 times=6\n"
    "read c=50 h=0 code=27\n";

TEST_F(Rescue, StoppedHalfWayAndResumedKeepsEveryReadableSector) {
    if (FindTool("ddrescuelog").empty()) GTEST_SKIP() << "ddrescuelog (gddrescue) is not installed";
    const RunResult first = ReadWithMap(kBadSectors, {"--cylinders", "0-39"});
    ASSERT_EQ(first.ExitCode, 7) << first.Err;
    const RunResult half = DdrescueLog({"-t"});
    EXPECT_EQ(half.ExitCode, 0) << half.Err;
    EXPECT_NE(half.Out.find("non-tried:   737280 B"), std::string::npos) << half.Out;

    // The second run reads only what the first did not: cylinder 10, read
    // then, now fails every time and changes nothing.
    const RunResult second = ReadWithMap(std::string(kBadSectors) + "read c=10 code=30\n");
    EXPECT_EQ(second.ExitCode, 7) << second.Err;
    EXPECT_EQ(second.Err.find("cylinder 10 "), std::string::npos) << second.Err;
    EXPECT_NE(second.Err.find("19 unreadable sectors"), std::string::npos) << second.Err;

    std::vector<uint8_t> expected = disk_;
    FillUnreadable(expected, SectorOffset(6, 1, 1));
    std::string bad = std::to_string(SectorOffset(6, 1, 1) / 512) + "\n";
    for (unsigned s = 1; s <= 18; ++s) {
        FillUnreadable(expected, SectorOffset(50, 0, s));
        bad += std::to_string(SectorOffset(50, 0, s) / 512) + "\n";
    }
    EXPECT_TRUE(ReadBytes(dir_.Path("out.img")) == expected);
    const RunResult listed = DdrescueLog({"-b512", "-l-"});
    EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
    EXPECT_EQ(listed.Out, bad);
    const RunResult whole = DdrescueLog({"-t"});
    EXPECT_EQ(whole.ExitCode, 0) << whole.Err;
    EXPECT_NE(whole.Out.find("current status: finished"), std::string::npos) << whole.Out;
    EXPECT_NE(whole.Out.find("non-tried:        0 B"), std::string::npos) << whole.Out;
}

TEST_F(Rescue, ABadSectorThatReadsLaterIsFilledIn) {
    ASSERT_EQ(ReadWithMap("read c=6 h=1 code=30 times=6\n").ExitCode, 7);
    const RunResult again = ReadWithMap("");
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_NE(again.Err.find("1 track, 1 retry, 0 unreadable"), std::string::npos) << again.Err;
    EXPECT_TRUE(ReadBytes(dir_.Path("out.img")) == disk_);
    EXPECT_NE(ReadText(dir_.Path("out.map")).find("\n0x00000000  0x00168000  +\n"),
              std::string::npos);
}

TEST_F(Rescue, WholeTracksThatYieldNothingStopTheRead) {
    // Reads the boot sector once, then 3 tracks: 4 whole-track and 36 sector reads each.
    const RunResult stopped = ReadWithMap("read code=27\n");
    EXPECT_EQ(stopped.ExitCode, 6) << stopped.Err;
    EXPECT_NE(stopped.Err.find("the first 3 tracks gave not one readable sector: the diskette is "
                               "not in the format 80x2x18x512 (give --geometry"),
              std::string::npos)
        << stopped.Err;
    EXPECT_EQ(CountLogLines(dir_.Path("media.log"), "read"), 1 + 3 * 40);
    EXPECT_FALSE(Exists(dir_.Path("out.img")));
    EXPECT_FALSE(Exists(dir_.Path("out.map")));

    const RunResult goingOn = Read("read code=27\n", {"--keep-going", "--retries", "0"});
    EXPECT_EQ(goingOn.ExitCode, 7) << goingOn.Err;
    EXPECT_NE(goingOn.Err.find("2880 unreadable sectors"), std::string::npos) << goingOn.Err;
    EXPECT_EQ(ReadBytes(dir_.Path("out.img")).size(), k144);
}

// Ctrl-C in the middle of a rescue, at a point the test holds kova at: its
// media log is a pipe of one page that the test has filled but for room for
// about half the tracks' lines, so kova waits in a write of the log until
// the test reads the pipe, and the signal comes while it waits.
TEST_F(Rescue, InterruptedRescueKeepsWhatWasReadAndGoesOn) {
    const std::string log = dir_.Path("media.fifo");
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
    if (capacity != 4096) GTEST_SKIP() << "a pipe of one 4096-byte page cannot be had";
    const int filler = open(log.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string room(capacity - 1200, '#');  // a full read logs some 2,500 bytes
    ASSERT_EQ(write(filler, room.data(), room.size()), static_cast<ssize_t>(room.size()));
    close(filler);

    const std::string drive = "KOVA_DRIVE_A=file:" + dir_.Path("a.img");
    const std::string logEntry = "KOVA_MEDIA_LOG=" + log;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(drive.c_str()));
    env.push_back(const_cast<char*>(logEntry.c_str()));
    env.push_back(nullptr);
    const std::vector<std::string> args = {
        KOVA_BINARY, "read", "-q", "a:", "-o", dir_.Path("out.img"), "--map", dir_.Path("out.map")};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, dir_.Path("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t kova = 0;
    ASSERT_EQ(posix_spawn(&kova, KOVA_BINARY, &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Full but for less than one line: kova waits in its write.
    const bool waiting = WaitUntil(std::chrono::seconds(20), [&] {
        int queued = 0;
        return ioctl(reader, FIONREAD, &queued) == 0 && queued > capacity - 16;
    });
    if (waiting) kill(kova, SIGINT);
    else kill(kova, SIGKILL);
    char buffer[4096];
    int status = 0;
    while (waitpid(kova, &status, WNOHANG) == 0)
        if (read(reader, buffer, sizeof buffer) <= 0) usleep(1000);
    close(reader);
    ASSERT_TRUE(waiting) << "kova never waited on its log";
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = ReadText(dir_.Path("err.txt"));
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    EXPECT_NE(err.find("keep what was read (run again with the same map to go on)"),
              std::string::npos)
        << err;

    // What the map calls read is in the image; the rest is still to be read.
    std::string error;
    const auto map = tools::ParseMapfile(ReadText(dir_.Path("out.map")), error);
    ASSERT_TRUE(map) << error;
    ASSERT_EQ(map->Blocks.size(), 2u);
    EXPECT_EQ(map->Blocks[0].Status, tools::SectorState::Finished);
    EXPECT_EQ(map->Blocks[1].Status, tools::SectorState::Untried);
    EXPECT_EQ(map->Blocks[0].Size % kTrack, 0u);
    const std::vector<uint8_t> image = ReadBytes(dir_.Path("out.img"));
    ASSERT_EQ(image.size(), k144);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + map->Blocks[0].Size, disk_.begin()));

    const RunResult resumed = ReadWithMap("");
    EXPECT_EQ(resumed.ExitCode, 0) << resumed.Err;
    EXPECT_TRUE(ReadBytes(dir_.Path("out.img")) == disk_);
}

struct RetryRow {
    const char* Faults;
    const char* Retries;  // --retries, "" for none
    int Exit;
    const char* Says;
};

TEST_F(Rescue, RetriesGoToTheTrackAndEachSector) {
    const RetryRow rows[] = {
        // Without --retries: 3 more whole-track reads, then each sector once more.
        {"read c=6 h=1 code=30 times=3\n", "", 0, "3 retries, 0 unreadable"},
        {"read c=6 h=1 code=30 times=2\n", "0", 7, "18 retries, 1 unreadable sector"},
        // 6 whole-track reads fail, sector 1 reads on its fifth try.
        {"read c=6 h=1 code=30 times=10\n", "5", 0, "0 unreadable"},
    };
    for (const RetryRow& row : rows) {
        std::vector<std::string> args;
        if (*row.Retries) args = {"--retries", row.Retries};
        const RunResult r = Read(row.Faults, args);
        EXPECT_EQ(r.ExitCode, row.Exit) << row.Faults << r.Err;
        EXPECT_NE(r.Err.find(row.Says), std::string::npos) << row.Faults << r.Err;
    }
}

TEST_F(Rescue, CylindersAndHeadsLimitTheRead) {
    const RunResult r = Read("", {"--cylinders", "2-3", "--heads", "1"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("2 tracks, 0 retries, 0 unreadable sectors, 2844 sectors not read yet"),
              std::string::npos)
        << r.Err;
    std::vector<uint8_t> expected(k144, 0);
    for (unsigned c : {2u, 3u}) {
        const std::size_t at = SectorOffset(c, 1, 1);
        std::copy(disk_.begin() + at, disk_.begin() + at + kTrack, expected.begin() + at);
    }
    EXPECT_TRUE(ReadBytes(dir_.Path("out.img")) == expected);
}

// A map, an IMAGE or a range a run cannot use: one line, a nonzero exit, and
// every file as it was.
struct RefusalRow {
    const char* Name;
    const char* Map;    // nullptr: no map file
    long ImageBytes;    // -1: no IMAGE
    const char* Range;  // --cylinders, "" for none
    int Exit;
    const char* Says;
};

TEST_F(Rescue, RefusedMapsAndImagesChangeNothing) {
    const RefusalRow rows[] = {
        {"NotAMapfile", "hello\n", 1474560, "", 2,
         "out.map is not a ddrescue mapfile: line 1: the status line"},
        {"MapOfAnotherSize", "0 ?\n0 737280 ?\n", 737280, "", 2,
         "out.map is the map of a 737280-byte image, but the diskette in A: (file:"},
        {"ImageOfAnotherSize", "0 ? 1\n0 0x168000 ?\n", 1000, "", 2,
         "out.img holds 1000 bytes, but its map"},
        {"ImageMissing", "0 ? 1\n0 0x168000 ?\n", -1, "", 2, "out.img does not exist"},
        {"ImageWithoutMap", nullptr, 1474560, "", 5, "a new rescue makes IMAGE new"},
        {"BlockOffASector", "0 ?\n0 0x100 +\n0x100 1474304 ?\n", 1474560, "", 2,
         "the block at 0x00000000 does not begin and end on a 512-byte sector"},
        {"BlocksApart", "0 ?\n0 0x200 +\n0x400 1474048 ?\n", 1474560, "", 2,
         "line 3: the block does not begin where the one before it ends"},
        {"CylindersPastTheEnd", "0 ? 1\n0 0x168000 ?\n", 1474560, "70-80", 1,
         "--cylinders: the diskette has cylinders 0 to 79"},
    };
    for (const RefusalRow& row : rows) {
        TempDir dir;
        WriteBytes(dir.Path("a.img"), disk_);
        if (row.Map) WriteText(dir.Path("out.map"), row.Map);
        const std::vector<uint8_t> image(row.ImageBytes > 0 ? row.ImageBytes : 0, 0x5A);
        if (row.ImageBytes >= 0) WriteBytes(dir.Path("out.img"), image);
        std::vector<std::string> args = {
            "read", "a:", "-o", dir.Path("out.img"), "--map", dir.Path("out.map")};
        if (*row.Range) args.insert(args.end(), {"--cylinders", row.Range});
        const RunResult r = RunKovaWith({"KOVA_DRIVE_A=file:" + dir.Path("a.img")}, args);
        EXPECT_EQ(r.ExitCode, row.Exit) << row.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(row.Says), std::string::npos) << row.Name << ": " << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << row.Name << ": " << r.Err;
        if (row.Map) EXPECT_EQ(ReadText(dir.Path("out.map")), row.Map) << row.Name;
        else EXPECT_FALSE(Exists(dir.Path("out.map"))) << row.Name;
        if (row.ImageBytes >= 0) EXPECT_TRUE(ReadBytes(dir.Path("out.img")) == image) << row.Name;
        else EXPECT_FALSE(Exists(dir.Path("out.img"))) << row.Name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")),
                                std::filesystem::directory_iterator()),
                  1 + (row.Map != nullptr) + (row.ImageBytes >= 0))
            << row.Name;
    }
}

TEST(Mapfile, ReadsWhatDdrescueWrites) {
    // The manual's example, with the numbers written as C++ allows and a
    // comment after a block.
    const std::string text =
        "# Mapfile. Created by GNU ddrescue version 1.27\n"
        "# current_pos  current_status  current_pass\n"
        "0x00120000     ?               1\n"
        "#      pos        size  status\n"
        "0x00000000  0x00117000  +\n"
        "1142784  0x00000200  -   # one bad sector\n"
        "0x00117200  010000  /\n"
        "\n"
        "0x00118200  0x00007E00  *\n"
        "0x00120000  0x00048000  ?\n";
    std::string error;
    const auto map = tools::ParseMapfile(text, error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->CurrentPos, 0x120000u);
    EXPECT_EQ(map->Bytes(), 0x168000u);
    ASSERT_EQ(map->Blocks.size(), 5u);
    EXPECT_EQ(map->Blocks[2].Size, 0x1000u);
    EXPECT_EQ(map->Blocks[3].Status, tools::SectorState::NonTrimmed);
    const auto sectors = tools::SectorStatesOf(*map, 512, error);
    ASSERT_TRUE(sectors) << error;
    ASSERT_EQ(sectors->size(), 2880u);
    EXPECT_EQ((*sectors)[0x117000 / 512], tools::SectorState::Bad);

    // Written back, the blocks come out as they went in.
    const std::string written = tools::MapfileText(*sectors, 512, 0x120000, {"kova", "", "", ""});
    EXPECT_NE(written.find("0x00120000     ?               1\n"
                           "#      pos        size  status\n"
                           "0x00000000  0x00117000  +\n"
                           "0x00117000  0x00000200  -\n"
                           "0x00117200  0x00001000  /\n"
                           "0x00118200  0x00007E00  *\n"
                           "0x00120000  0x00048000  ?\n"),
              std::string::npos)
        << written;
    for (const char* bad : {"", "# only comments\n", "0 x 1\n", "0 ?\n0 0x200 !\n",
                            "0 ?\n-1 0x200 +\n", "0 ?\n0 0 +\n", "0 ? 0\n"})
        EXPECT_FALSE(tools::ParseMapfile(bad, error)) << bad;
}

}  // namespace
}  // namespace kovatest

// The jail archives are read in: a reader that crashes, loops, writes without
// end, allocates without end, calls what it may not or answers nonsense is a
// damaged archive, within the deadline, and leaves nothing behind; and an
// interrupted kova leaves no copy of the archive in $TMPDIR.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "tests/tools/archive_files.h"
#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tools/images/archive_answer.h"
#include "tools/images/archive_image.h"
#include "tools/output/tool_error.h"

namespace kovatest {
namespace {

std::size_t FilesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

struct ChildCase {
    const char* Name;
    void (*Body)(const std::string& file, int answerFd);
    const char* Damage;      // what the damage text says
    int DeadlineMs = 20000;  // time enough to end by a limit, on a busy machine too
};

void PrintTo(const ChildCase& c, std::ostream* out) { *out << c.Name; }

void Segfaults(const std::string&, int) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void Loops(const std::string&, int) {
    volatile unsigned turns = 0;
    for (;;) turns = turns + 1u;
}

// The test's temporary folder (the jail gives the child a TMPDIR of its own).
std::string testTemporaryFolder;

// Tries to make a file in the working folder and in the test's $TMPDIR, then
// writes its answer without end.
void WritesWithoutEnd(const std::string&, int answerFd) {
    for (const std::string& name : {testTemporaryFolder + "/copy", std::string("copy")})
        if (const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0600); fd >= 0) close(fd);
    std::vector<char> block(1 << 20, 'x');
    for (;;)
        if (write(answerFd, block.data(), block.size()) < 0) return;
}

void AllocatesWithoutEnd(const std::string&, int) {
    std::vector<std::unique_ptr<char[]>> held;
    for (;;) held.emplace_back(new char[64 << 20]);
}

void StartsAProgram(const std::string&, int) {
    execl("/bin/sh", "sh", "-c", "touch started", static_cast<char*>(nullptr));
}

void AnswersNonsense(const std::string&, int answerFd) {
    tools::ArchiveAnswer answer;
    answer.What = tools::ArchiveAnswer::Read;
    answer.Archive.Format = "ImageDisk";
    answer.Archive.Geometry = {512, 18, 2, 80};
    answer.Archive.Bytes.assign(1000, 0);  // not the 1.44 MB the geometry says
    const std::vector<uint8_t> bytes = tools::EncodeArchiveAnswer(answer);
    (void)!write(answerFd, bytes.data(), bytes.size());
}

const ChildCase Children[] = {
    // The signal is 11, or 31 under the address sanitizer, whose report of
    // the fault the system-call filter stops.
    {"Segfaults", Segfaults, "its reader crashed on it, signal "},
    {"Loops", Loops, "its reader was still at it after 1.5 seconds", 1500},
    {"WritesWithoutEnd", WritesWithoutEnd, "beyond its limits of time, memory or file size"},
    {"AllocatesWithoutEnd", AllocatesWithoutEnd, "its reader failed on it"},
    {"StartsAProgram", StartsAProgram, "its reader crashed on it, signal 31"},
    {"AnswersNonsense", AnswersNonsense, "its reader gave an answer that makes no sense"},
};

class JailedReader : public testing::TestWithParam<ChildCase> {
protected:
    void SetUp() override {
        if (const char* before = std::getenv("TMPDIR")) before_ = before;
        setenv("TMPDIR", tmp_.Path().c_str(), 1);
        testTemporaryFolder = tmp_.Path();
        std::filesystem::current_path(work_.Path());
    }
    void TearDown() override {
        std::filesystem::current_path("/");
        if (before_) setenv("TMPDIR", before_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    TempDir tmp_, work_;
    std::optional<std::string> before_;
};

TEST_P(JailedReader, MakesADamagedArchiveAndLeavesNothing) {
    if (GetParam().Body == AllocatesWithoutEnd && !tools::JailBoundsAddressSpace())
        GTEST_SKIP() << "the address sanitizer's build cannot bound the child's address space";
    tools::JailLimits limits;
    limits.Deadline = std::chrono::milliseconds(GetParam().DeadlineMs);
    limits.FileSizeBytes = 16 << 20;
    limits.AddressSpaceBytes = 512 << 20;
    const std::vector<uint8_t> bytes = SampleBytes(4096, 1);
    std::string damage;
    const auto read =
        tools::ReadArchiveInJail(bytes, "in.td0", GetParam().Body, "TeleDisk", &damage, limits);
    EXPECT_FALSE(read.has_value());
    EXPECT_EQ(damage.rfind("in.td0: a damaged TeleDisk archive (", 0), 0u) << damage;
    EXPECT_NE(damage.find(GetParam().Damage), std::string::npos) << damage;
    EXPECT_EQ(FilesIn(tmp_.Path()), 0u);
    EXPECT_EQ(FilesIn(work_.Path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Children, JailedReader, testing::ValuesIn(Children),
                         [](const testing::TestParamInfo<ChildCase>& p) { return p.param.Name; });

// A refusal the child gives comes back as the same ToolError, with the
// archive's name put in.
TEST(JailedReaderAnswer, RefusalKeepsItsText) {
    const auto refuses = [](const std::string&, int answerFd) {
        tools::ArchiveAnswer answer;
        answer.What = tools::ArchiveAnswer::Refused;
        answer.Text = std::string(1, tools::ArchiveNameMark) + ": cannot go there";
        const std::vector<uint8_t> bytes = tools::EncodeArchiveAnswer(answer);
        (void)!write(answerFd, bytes.data(), bytes.size());
    };
    try {
        tools::ReadArchiveInJail(SampleBytes(100, 2), "my disk.imd", refuses, "", nullptr);
        ADD_FAILURE() << "no refusal";
    } catch (const tools::ToolError& error) {
        EXPECT_EQ(error.Code(), tools::ExitInput);
        EXPECT_STREQ(error.what(), "my disk.imd: cannot go there");
    }
}

// Archives on which libdsk crashes (a NULL read in CopyQM's reader, a
// division by zero in ImageDisk's, a broken heap in CFI's), kept from fuzzing: each is a damaged
// archive for kova build, info and write, exit code 2, and nothing is left in
// $TMPDIR or the working folder.
TEST(CrashingArchives, AreDamagedArchives) {
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOVA_ARCHIVE_REGRESSIONS)) {
        TempDir tmp, work;
        const std::string file = entry.path();
        const std::string env = "TMPDIR=" + tmp.Path();
        const std::vector<std::vector<std::string>> commands = {
            {"info", file},
            {"build", "-q", "-o", work.Path("out.exe"), file},
            {"write", "-q", file, "a:"}};
        for (const auto& args : commands) {
            const RunResult run =
                RunKovaWith({env, "KOVA_DRIVE_A=file:" + work.Path("a.img")}, args);
            EXPECT_EQ(run.ExitCode, 2) << file << " " << args[0] << ": " << run.Err;
            // Under the address sanitizer libdsk's heap is another one, and
            // some of these pass as no archive at all. CFI has no mark: a CFI
            // reader that breaks its heap without noticing has only said "no
            // CFI", and the file is then no archive and no image.
            const bool headerless = entry.path().filename().string().starts_with("cfi-");
            if (tools::JailBoundsAddressSpace()) {
                const bool crashed =
                    run.Err.find("archive (its reader crashed on it, signal ") != std::string::npos;
                const bool none =
                    run.Err.find("no archive and no diskette image") != std::string::npos;
                EXPECT_TRUE(crashed || (headerless && none)) << file << ": " << run.Err;
            }
        }
        EXPECT_EQ(FilesIn(tmp.Path()), 0u) << file;
        EXPECT_EQ(FilesIn(work.Path()), 0u) << file;
        ++seen;
    }
    EXPECT_GT(seen, 0u);
}

// The first process whose command line holds `text`, or 0.
pid_t ProcessWith(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        if (line.find(text) != std::string::npos && line.find("kova") != std::string::npos)
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

bool HasChild(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::string children;
    return static_cast<bool>(in >> children);
}

// Ctrl-C while kova recognises a large archive: no copy of it stays in
// $TMPDIR, and no reader is left running.
TEST(InterruptedRecognition, LeavesNoCopyInTheTemporaryFolder) {
    TempDir dir, tmp;
    const Layout layout{240, 2, 63, 1024};
    const std::vector<uint8_t> raw =
        SampleBytes(std::size_t{layout.Cylinders} * layout.Heads * layout.Sectors * 1024, 9);
    std::vector<ImdTrack> tracks = ImdTracksOf(raw, layout);
    for (ImdTrack& t : tracks) t.SectorBytes = 1024;
    WriteBytes(dir.Path("big.imd"), ImageDiskFile(tracks));

    std::atomic<bool> sent{false}, done{false};
    std::thread interrupter([&] {
        while (!done) {
            const pid_t kova = ProcessWith(dir.Path("big.imd"));
            if (kova && (HasChild(kova) || FilesIn(tmp.Path()) > 0)) {
                kill(kova, SIGINT);
                sent = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const RunResult info = RunKovaWith({"TMPDIR=" + tmp.Path()}, {"info", dir.Path("big.imd")});
    done = true;
    interrupter.join();
    ASSERT_TRUE(sent) << "kova ended before it could be interrupted: " << info.Out << info.Err;
    EXPECT_EQ(info.ExitCode, -SIGINT) << info.Err;
    EXPECT_EQ(FilesIn(tmp.Path()), 0u);
    // The reader ends with kova.
    for (int i = 0; i < 200 && ProcessWith(dir.Path("big.imd")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ProcessWith(dir.Path("big.imd")), 0);
}

}  // namespace
}  // namespace kovatest

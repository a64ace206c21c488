// What kova reads and writes: an output never replaces a device, a directory
// or an input; a symbolic link is written through; "-" is standard input or
// output; inputs are bounded; texts from an image reach the terminal escaped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

// Runs kova on outputs and inputs of unusual kinds and checks the exit code, the message and what
// is left on disk. One diskette image and one self-restoring file built from it are made for the
// whole suite and shared. Tests read these two and write in a temporary directory of their own.
// Most extract the shared file, or build from the shared image, and compare the result with the
// image's bytes.
class FileSafety : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        WriteBytes(dir_->Path("disk.img"), SampleBytes(737280, 23));
        // The result is kept and not checked here; SetUp asserts it before each test, so a failed
        // build is reported with its message instead of as a string of odd failures.
        built_ = RunKova({"build", "-q", "-o", dir_->Path("open.exe"), dir_->Path("disk.img")});
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override { ASSERT_EQ(built_.ExitCode, 0) << built_.Err; }

    // For reading only: a test that changed one of these files would change the input of the tests
    // after it.
    static std::string Good(const std::string& name) { return dir_->Path(name); }
    static std::vector<uint8_t> Disk() { return ReadBytes(Good("disk.img")); }

    static TempDir* dir_;
    static RunResult built_;
};

// A pointer, so that the directory is made when the suite starts and removed in TearDownTestSuite,
// not when the program's static objects are set up and destroyed.
TempDir* FileSafety::dir_ = nullptr;
RunResult FileSafety::built_;

// For commands that need a pipe or a redirection. The exit code of a pipeline is that of its last
// command.
RunResult Shell(const std::string& command) { return RunProgram("/bin/sh", {"-c", command}); }

// Works for paths without a single quote in them, which would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Arguments both prepares the directory and returns the command line. It has to leave something
// named OUT there, because the test looks at OUT before and after the run.
struct RefusedOutput {
    const char* Name;
    // Makes OUT in `work` from the good file at `exe`; returns kova's arguments.
    std::function<std::vector<std::string>(const std::string& exe, const TempDir& work)> Arguments;
    const char* Message;
};

// The rows come in two groups: things that are not regular files, and regular files that the same
// command also reads.
const RefusedOutput RefusedOutputs[] = {
    {"CharacterDevice",
     [](const std::string& exe, const TempDir& w) {
         mknod(w.Path("OUT").c_str(), S_IFCHR | 0600, makedev(1, 3));
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "is a device; kova writes only files here (to write a diskette in a drive, use kova write)"},
    {"BlockDevice",
     [](const std::string& exe, const TempDir& w) {
         mknod(w.Path("OUT").c_str(), S_IFBLK | 0600, makedev(2, 0));
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "use kova write"},
    {"LinkToADevice",
     [](const std::string& exe, const TempDir& w) {
         // OUT is a link here, so its own type says nothing; the refusal has to come from what it
         // points to.
         mknod(w.Path("fd0").c_str(), S_IFBLK | 0600, makedev(2, 0));
         symlink(w.Path("fd0").c_str(), w.Path("OUT").c_str());
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "is a device"},
    {"Fifo",
     [](const std::string& exe, const TempDir& w) {
         // Opening a FIFO for writing waits for a reader, and there is none, so its type has to be
         // found out before it is opened in the ordinary way.
         mkfifo(w.Path("OUT").c_str(), 0600);
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "not a regular file"},
    {"LinksInALoop",
     [](const std::string& exe, const TempDir& w) {
         // Relative targets are looked up in the link's own directory, so OUT leads to other and
         // other back to OUT.
         symlink("other", w.Path("OUT").c_str());
         symlink("OUT", w.Path("other").c_str());
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "too many levels of symbolic links"},
    {"Directory",
     [](const std::string& exe, const TempDir& w) {
         mkdir(w.Path("OUT").c_str(), 0700);
         return std::vector<std::string>{"extract", exe, w.Path("OUT")};
     },
     "is a directory"},
    {"TheInputItself",
     [](const std::string& exe, const TempDir& w) {
         // Works on a copy, so the shared file stays whole even if the check fails and the output
         // is written.
         std::filesystem::copy_file(exe, w.Path("OUT"));
         return std::vector<std::string>{"extract", w.Path("OUT"), w.Path("OUT")};
     },
     "is an input of this command"},
    {"TheInputThroughALink",
     [](const std::string& exe, const TempDir& w) {
         // The two arguments are different paths, and comparing their text would not find that
         // both lead to one file.
         std::filesystem::copy_file(exe, w.Path("OUT"));
         symlink(w.Path("OUT").c_str(), w.Path("link.exe").c_str());
         return std::vector<std::string>{"extract", w.Path("link.exe"), w.Path("OUT")};
     },
     "is an input of this command"},
    {"TheInputByAHardLink",
     [](const std::string& exe, const TempDir& w) {
         // Neither name is a link that could be followed. That they are one file shows only in the
         // device and inode numbers they share.
         std::filesystem::copy_file(exe, w.Path("OUT"));
         link(w.Path("OUT").c_str(), w.Path("other.exe").c_str());
         return std::vector<std::string>{"extract", w.Path("other.exe"), w.Path("OUT")};
     },
     "is an input of this command"},
    {"TheImageABuildReads",
     [](const std::string&, const TempDir& w) {
         // The same rule for build, whose input is an image (368640 bytes, a 360K diskette), so
         // the shared file is not used.
         WriteBytes(w.Path("OUT"), SampleBytes(368640, 5));
         return std::vector<std::string>{"build", "-o", w.Path("OUT"), w.Path("OUT")};
     },
     "is an input of this command"},
};

// Every refused OUT is left exactly as it was: same kind, same bytes.
TEST_F(FileSafety, OutputThatIsNoFileOrAnInputIsRefusedAndKept) {
    // Skips the whole test, including the rows that make no device node.
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    for (const RefusedOutput& c : RefusedOutputs) {
        SCOPED_TRACE(c.Name);
        TempDir work;
        // Has to come before the first lstat, since this call is what creates OUT.
        const std::vector<std::string> args = c.Arguments(Good("open.exe"), work);
        struct stat before {};
        // lstat and not stat, so that a link is examined itself; for the links in a loop stat
        // would fail.
        ASSERT_EQ(lstat(work.Path("OUT").c_str(), &before), 0);
        // Content is read from regular files alone: reading the FIFO would wait for a writer that
        // never comes.
        const std::vector<uint8_t> bytes =
            S_ISREG(before.st_mode) ? ReadBytes(work.Path("OUT")) : std::vector<uint8_t>{};
        const RunResult r = RunKova(args);
        EXPECT_EQ(r.ExitCode, 5) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        struct stat after {};
        ASSERT_EQ(lstat(work.Path("OUT").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The same inode rules out that OUT was replaced by a new file of the same kind and mode.
        // Together with the bytes below this shows that a regular file was left alone.
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(ReadBytes(work.Path("OUT")), bytes);
        }
        // An output in progress has ".partial-" in its name; a refused command must not leave one.
        for (const auto& entry : std::filesystem::directory_iterator(work.Path("")))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
                << "left behind: " << entry.path();
    }
}

// The link stays a link; its target gets the image, also when it does not
// exist yet.
TEST_F(FileSafety, SymbolicLinkIsWrittenThrough) {
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing target" : "dangling link");
        TempDir work;
        std::filesystem::create_directory(work.Path("images"));
        if (targetExists) WriteText(work.Path("images/disk.img"), "old");
        // The target is relative to the link's directory, not to the directory the test runs in.
        // In the second round nothing exists there yet.
        symlink("images/disk.img", work.Path("disk.img").c_str());
        const RunResult r = RunKova({"extract", "-q", Good("open.exe"), work.Path("disk.img")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // Renaming a finished file onto the link's own name would have put a regular file in its
        // place.
        EXPECT_TRUE(std::filesystem::is_symlink(work.Path("disk.img")));
        EXPECT_EQ(ReadBytes(work.Path("images/disk.img")), Disk());
    }
}

// An output takes its name in one rename: a replaced file keeps its permissions
// (a build adds execute where read is allowed) and its owner; a new one gets the
// umask's.
TEST_F(FileSafety, AReplacedOutputKeepsItsPermissionsAndOwner) {
    // The umask can be read only by setting it, so it is set to 0 for a moment and put back.
    const mode_t mask = umask(0);
    umask(mask);
    // extract keeps the mode as it is. build turns 0600 into 0700 and 0644 into 0755, an execute
    // bit for each read bit. With a umask of 022 the new files get 0644 and 0755.
    const struct Row {
        const char* Command;
        mode_t Before;  // 0: no file there
        mode_t After;
    } rows[] = {{"extract", 0600, 0600}, {"extract", 0640, 0640}, {"extract", 0, 0666 & ~mask},
                {"build", 0600, 0700},   {"build", 0644, 0755},   {"build", 0, 0777 & ~mask}};
    for (const Row& row : rows) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(row.Before));
        SCOPED_TRACE(std::string(row.Command) + " over a file of mode " + mode);
        TempDir work;
        const std::string out = work.Path("OUT");
        // Giving a file to another owner needs root, so other users run the mode checks alone.
        const bool owned = row.Before != 0 && geteuid() == 0;
        if (row.Before != 0) {
            WriteText(out, "old");
            ASSERT_EQ(chmod(out.c_str(), row.Before), 0);
            if (owned) {
                // User and group differ, so a swap of the two would show.
                ASSERT_EQ(chown(out.c_str(), 1234, 4321), 0);
            }
        }
        const std::vector<std::string> args =
            std::string(row.Command) == "extract"
                ? std::vector<std::string>{"extract", "-q", Good("open.exe"), out}
                : std::vector<std::string>{"build", "-q", "-o", out, Good("disk.img")};
        const RunResult r = RunKova(args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        // Masks off the file type, which st_mode holds as well.
        EXPECT_EQ(st.st_mode & 07777, row.After);
        if (owned) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
        for (const auto& entry : std::filesystem::directory_iterator(work.Path("")))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos);
    }
}

// Tracks of zeros are left as holes: the image reads back byte for byte,
// whole to its last track even when that one is empty, and takes less space.
TEST_F(FileSafety, EmptyTracksBecomeHolesOfTheSameImage) {
    TempDir work;
    constexpr std::size_t Track = 4608;  // 720K: 9 sectors of 512 bytes
    std::vector<uint8_t> disk = SampleBytes(737280, 41);
    // Tracks 3 to 19 and the last six are zeroed, 23 of the 160. The tracks at the end matter
    // because a hole there must still count towards the file's length.
    std::fill(disk.begin() + 3 * Track, disk.begin() + 20 * Track, 0);
    std::fill(disk.end() - 6 * Track, disk.end(), 0);
    disk[25 * Track - 1] = 0;  // one zero byte at a track's end leaves the track as it is
    WriteBytes(work.Path("holes.img"), disk);
    ASSERT_EQ(
        RunKova({"build", "-q", "-o", work.Path("holes.exe"), work.Path("holes.img")}).ExitCode, 0);
    const RunResult r = RunKova({"extract", "-q", work.Path("holes.exe"), work.Path("out.img")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Comes before the check for holes, so the content is compared on file systems without them
    // too.
    EXPECT_EQ(ReadBytes(work.Path("out.img")), disk);

    // Where the file system keeps holes, the image is stored without them.
    const int probe = open(work.Path("probe").c_str(), O_CREAT | O_WRONLY, 0600);
    // Sets a length of 1 MiB without writing a byte. If the file system keeps holes, the file then
    // takes no blocks.
    ASSERT_EQ(ftruncate(probe, 1 << 20), 0);
    close(probe);
    struct stat st {};
    ASSERT_EQ(stat(work.Path("probe").c_str(), &st), 0);
    if (st.st_blocks != 0) GTEST_SKIP() << "this file system keeps no holes";
    ASSERT_EQ(stat(work.Path("out.img").c_str(), &st), 0);
    // (File system blocks that a hole only partly covers stay allocated.)
    EXPECT_LT(st.st_blocks * 512, static_cast<off_t>(disk.size() - 20 * Track));
}

TEST_F(FileSafety, DashIsStandardInputOrOutput) {
    TempDir work;
    const std::string exe = Quoted(Good("open.exe"));
    const std::string kova = Quoted(KOVA_BINARY);

    // extract FILE -: the image on standard output, a file or a pipe.
    const RunResult toFile = Shell(kova + " extract " + exe + " - > " + Quoted(work.Path("a.img")));
    EXPECT_EQ(toFile.ExitCode, 0) << toFile.Err;
    EXPECT_EQ(ReadBytes(work.Path("a.img")), Disk());
    // A pipe can't be sought in, so the zeros have to be written out in full. The exit code here
    // is cat's, and the comparison of the bytes is what checks kova.
    const RunResult toPipe =
        Shell(kova + " extract " + exe + " - | cat > " + Quoted(work.Path("b.img")));
    EXPECT_EQ(toPipe.ExitCode, 0) << toPipe.Err;
    EXPECT_EQ(ReadBytes(work.Path("b.img")), Disk());

    // extract - OUT and info -: the self-restoring file from a file or a pipe.
    const RunResult fromFile =
        RunKova({"extract", "-q", "-", work.Path("c.img")}, {.InputPath = Good("open.exe")});
    EXPECT_EQ(fromFile.ExitCode, 0) << fromFile.Err;
    EXPECT_EQ(ReadBytes(work.Path("c.img")), Disk());
    const RunResult fromPipe =
        Shell("cat " + exe + " | " + kova + " extract -q - " + Quoted(work.Path("d.img")));
    EXPECT_EQ(fromPipe.ExitCode, 0) << fromPipe.Err;
    EXPECT_EQ(ReadBytes(work.Path("d.img")), Disk());
    const RunResult info = Shell("cat " + exe + " | " + kova + " info -");
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("File:              standard input"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Checksum check:    OK"), std::string::npos) << info.Out;

    // build -o OUT -: the diskette image from a pipe.
    const RunResult build = Shell("cat " + Quoted(Good("disk.img")) + " | " + kova +
                                  " build -q -o " + Quoted(work.Path("e.exe")) + " -");
    ASSERT_EQ(build.ExitCode, 0) << build.Err;
    // Extracting again shows that the whole image came through the pipe.
    const RunResult back = RunKova({"extract", "-q", work.Path("e.exe"), work.Path("e.img")});
    EXPECT_EQ(back.ExitCode, 0) << back.Err;
    EXPECT_EQ(ReadBytes(work.Path("e.img")), Disk());

    // One standard input cannot carry both the file and the password.
    const RunResult both = RunKova({"info", "-", "--password-file", "-"});
    EXPECT_EQ(both.ExitCode, 1) << both.Err;
}

TEST_F(FileSafety, ImageIsNotWrittenToATerminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The order counts: the other side can be opened only after grantpt and unlockpt. If a step
    // fails, name is null and the test skips below.
    const char* name =
        master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int terminal = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (terminal < 0) {
        if (master >= 0) close(master);
        GTEST_SKIP() << "no pseudo-terminal opens here (no /dev/pts?)";
    }
    const RunResult r = RunKova({"extract", Good("open.exe"), "-"}, {.OutputFd = terminal});
    close(terminal);
    close(master);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("standard output is a terminal"), std::string::npos) << r.Err;
}

TEST_F(FileSafety, InputsAreBounded) {
    TempDir work;
    const std::string kova = Quoted(KOVA_BINARY);
    // 33,000,000 bytes: just above 255 cylinders of 63 sectors of 1,024 bytes.
    const int sparse = open(work.Path("big.img").c_str(), O_CREAT | O_WRONLY, 0600);
    // The length is set without writing data, so the oversized file costs next to no disk space.
    ASSERT_EQ(ftruncate(sparse, 33000000), 0);
    close(sparse);
    // A file's size is known in advance, so the message can give it exactly; for the endless
    // stream below it can only say "more than".
    const RunResult file = RunKova({"build", "-o", work.Path("z.exe"), work.Path("big.img")});
    EXPECT_EQ(file.ExitCode, 2) << file.Err;
    EXPECT_NE(file.Err.find("big.img is larger than any diskette this tool knows: 33000000 bytes"),
              std::string::npos)
        << file.Err;
    // A stream that never ends, as /dev/zero is: kova stops one byte past the bound.
    const RunResult endless = RunKova({"build", "-o", work.Path("z.exe"), "/dev/zero"});
    EXPECT_EQ(endless.ExitCode, 2) << endless.Err;
    EXPECT_NE(endless.Err.find("/dev/zero is larger than any diskette this tool knows: more than "
                               "32901120 bytes"),
              std::string::npos)
        << endless.Err;
    // Checked after both refused builds, which name the same output.
    EXPECT_FALSE(Exists(work.Path("z.exe")));

    // A password file: its first line only, and that line bounded.
    WriteText(work.Path("pw.txt"), "Tr4ck\r\nsecond line\n");
    const RunResult locked = RunKova({"build", "-q", "-o", work.Path("l.exe"), Good("disk.img"),
                                      "--password-file", work.Path("pw.txt")});
    ASSERT_EQ(locked.ExitCode, 0) << locked.Err;
    // From here on "open" names this result and hides the system call for the rest of the test.
    const RunResult open =
        RunKova({"extract", "-q", work.Path("l.exe"), work.Path("l.img"), "--password", "TR4CK"});
    EXPECT_EQ(open.ExitCode, 0) << open.Err;
    // No line break at all, so the first line is the whole 5000 bytes, above the limit of 4096.
    WriteText(work.Path("long.txt"), std::string(5000, 'p'));
    const RunResult tooLong = RunKova({"build", "-o", work.Path("z.exe"), Good("disk.img"),
                                       "--password-file", work.Path("long.txt")});
    EXPECT_EQ(tooLong.ExitCode, 2) << tooLong.Err;
    EXPECT_NE(tooLong.Err.find("the first line is longer than 4096 bytes"), std::string::npos)
        << tooLong.Err;
}

// A label that would retitle and clear the terminal, and a message that
// would ring its bell: info shows them escaped, --messages in its own syntax.
TEST_F(FileSafety, TextsFromTheImageReachTheTerminalEscaped) {
    TempDir work;
    WriteText(work.Path("label.txt"), "Disk \x1B]0;owned\x07 one\r\x1B[2J\nline\ttwo\n");
    // Takes the messages of the shared file as a valid starting point, so the test has to change
    // just one of them.
    const RunResult dumped = RunKova({"info", "--messages", Good("open.exe")});
    ASSERT_EQ(dumped.ExitCode, 0) << dumped.Err;
    std::string messages = dumped.Out;
    const std::size_t at = messages.find("\n33\t\"");
    ASSERT_NE(at, std::string::npos);
    // The pattern is five characters long, so at + 5 lies right after the opening quote of message
    // 33. The doubled backslashes put the text \x1B and \x07 in the file, not the bytes; build
    // turns them into bytes.
    messages.insert(at + 5, "\\x1B[5m\\x07");
    WriteText(work.Path("messages.txt"), messages);
    const RunResult built =
        RunKova({"build", "-q", "-o", work.Path("t.exe"), Good("disk.img"), "--label",
                 work.Path("label.txt"), "--messages", work.Path("messages.txt")});
    ASSERT_EQ(built.ExitCode, 0) << built.Err;

    const RunResult info = RunKova({"info", work.Path("t.exe")});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    // The carriage return and the escape codes appear as text, the line break still splits the
    // label into two rows, and the tab passes as it is.
    EXPECT_NE(info.Out.find("  | Disk \\x1B]0;owned\\x07 one\\x0D\\x1B[2J\n  | line\ttwo\n"),
              std::string::npos)
        << info.Out;
    const RunResult listed = RunKova({"info", "--messages", work.Path("t.exe")});
    EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
    // The dump gives back the escapes as they were typed, so its output can serve as input for
    // --messages again.
    EXPECT_NE(listed.Out.find("\n33\t\"\\x1B[5m\\x07"), std::string::npos) << listed.Out;
    // Goes through both outputs for raw control bytes that the searches above would not notice.
    // The cast is needed because char may be signed, and bytes from 0x80 up would then count as
    // below 0x20.
    for (const std::string* out : {&info.Out, &listed.Out})
        for (const char c : *out)
            EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20)
                << "raw control byte " << static_cast<int>(c);
}

}  // namespace
}  // namespace kovatest

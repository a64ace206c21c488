// Which restorer a self-restoring file starts, run as a user runs it: a file
// made by `kova build` with the real stub, in a subprocess with a controlled
// environment. Nothing may be read from standard input, and no drive touched,
// before the choice: the keys a run leaves unread are printed after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/window_program.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) { return kovatest::ReadText(p.string()); }

void WriteFile(const fs::path& p, const std::string& bytes) {
    kovatest::WriteText(p.string(), bytes);
}

// Runs a program in `dir` with a time limit of a minute.
kovatest::ProcessResult RunIn(const fs::path& dir, const std::vector<std::string>& argv,
                              const kovatest::Environment& env = {},
                              const std::optional<std::string>& input = std::nullopt) {
    return kovatest::RunProcess(argv, env, input, std::chrono::seconds(60),
                                {.Directory = dir.string()});
}

// Words of the form NAME=VALUE, split at blanks.
std::map<std::string, std::string> Variables(const std::string& line) {
    std::istringstream in(line);
    std::map<std::string, std::string> variables;
    for (std::string word; in >> word;) {
        const std::size_t equals = word.find('=');
        variables[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return variables;
}

constexpr char kKeys[] = "\r";
constexpr char kTextPrompt[] = "Insert a diskette in drive A:";

struct FileRun {
    int Exit = -1;
    bool Signalled = false;
    std::string Out, Err, Unread;
};

class Startup : public ::testing::Test {
protected:
    static std::optional<kovatest::TempDir> Temp;
    static fs::path Dir;
    static std::string Source;

    static void SetUpTestSuite() {
        Temp.emplace();
        Dir = Temp->Path();
        Source.resize(1474560);
        for (std::size_t i = 0; i < Source.size(); ++i)
            Source[i] = static_cast<char>((i * 131 + i / 512) & 0xFF);
        WriteFile(Dir / "source.img", Source);
        RunIn(Dir, {KOVA_TOOL, "build", "-q", "--stub", KOVA_STUB, "-o", "disk.exe", "source.img"});
    }
    static void TearDownTestSuite() { Temp.reset(); }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(Dir / "disk.exe")) << "kova build failed";
        for (const char* f : {"a.img", "out.txt", "err.txt", "unread.txt", "keys.txt"})
            fs::remove(Dir / f);
        WriteFile(Dir / "keys.txt", kKeys);
    }

    // Runs `program` (disk.exe) with only `env` (and PATH) in its environment and the keys on
    // standard input; what it leaves of them is kept.
    static FileRun Start(const std::string& env,
                         const std::string& args = "a:", const std::string& program = "disk.exe") {
        std::map<std::string, std::string> variables = Variables(env);
        variables.insert(
            {{"PATH", "/usr/bin:/bin"}, {"KOVA_TONES", "off"}, {"KOVA_DRIVE_A", "file:a.img"}});
        std::istringstream words(args);
        std::vector<std::string> argv{"./" + program};
        for (std::string word; words >> word;) argv.push_back(word);
        const kovatest::ProcessResult process =
            RunIn(Dir, argv, {.Set = variables, .Inherit = false}, kKeys);
        FileRun run;
        // A death by a signal counts as the shell counts it, 128 + the signal.
        run.Exit = process.ExitCode < 0 ? 128 - process.ExitCode : process.ExitCode;
        run.Signalled = run.Exit > 128;
        run.Out = process.Out;
        run.Err = process.Err;
        run.Unread = process.Unread;
        return run;
    }
};

std::optional<kovatest::TempDir> Startup::Temp;
fs::path Startup::Dir;
std::string Startup::Source;

TEST_F(Startup, AWindowThatCannotOpenWhenAskedForIsAClearError) {
    struct Row {
        const char* env;
        int exit;
        const char* error;
    };
    const Row rows[] = {
        {"KOVA_SYSTEM=os2", 126,
         "KOVA: the window restorer cannot start: no display (DISPLAY and WAYLAND_DISPLAY "
         "are not set)\n"},
        {"KOVA_SYSTEM=os2 DISPLAY=:93", 126,
         "KOVA: the window restorer cannot start: could not connect to display :93\n"},
        {"KOVA_SYSTEM=windows", 125, "KOVA: KOVA_SYSTEM must be \"os2\" or \"dos\"\n"},
    };
    for (const Row& r : rows) {
        const FileRun run = Start(r.env);
        EXPECT_EQ(run.Exit, r.exit) << r.env;
        EXPECT_EQ(run.Err, r.error) << r.env;
        EXPECT_EQ(run.Out, "") << r.env;
        EXPECT_EQ(run.Unread, kKeys) << r.env << ": input was read";
        EXPECT_FALSE(fs::exists(Dir / "a.img")) << r.env << ": the drive was touched";
    }
}

TEST_F(Startup, WithoutAWindowTheTextRestorerRestores) {
    struct Row {
        const char* env;
        const char* note;
    };
    const Row rows[] = {
        // No display: the text restorer, and nothing to explain.
        {"", ""},
        // A display that does not answer: one line says why.
        {"DISPLAY=:93",
         "KOVA: the window restorer cannot start (could not connect to display :93); the text "
         "restorer runs\n"},
        // Qt platforms that show nobody the window are no display (as in CI and containers).
        {"QT_QPA_PLATFORM=offscreen", ""},
        {"QT_QPA_PLATFORM=minimal DISPLAY=:93", ""},
        {"QT_QPA_PLATFORM=offscreen:fontengine=freetype", ""},
        // Qt falls back to a platform that shows nothing: the window program says so.
        {"QT_QPA_PLATFORM=xcb;offscreen",
         "KOVA: the window restorer cannot start (Qt's platform offscreen shows no window); the "
         "text restorer runs\n"},
    };
    for (const Row& r : rows) {
        fs::remove(Dir / "a.img");
        const FileRun run = Start(r.env);
        EXPECT_EQ(run.Exit, 0) << r.env << "\n" << run.Err;
        // The note comes first, once; the text restorer's prompt is on standard error too.
        EXPECT_EQ(run.Err.substr(0, std::string(r.note).size()), r.note) << r.env;
        EXPECT_EQ(run.Err.find("window restorer", std::string(r.note).size()), std::string::npos)
            << r.env;
        EXPECT_NE(run.Err.find(kTextPrompt), std::string::npos) << r.env;
        EXPECT_EQ(run.Unread, "") << r.env;
        EXPECT_TRUE(ReadFile(Dir / "a.img") == Source) << r.env << ": diskette differs";
    }
}

TEST_F(Startup, WhereTheWindowIsAskedForTheWindowRestorerRestores) {
    const FileRun run = Start(
        "KOVA_SYSTEM=os2 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Dir.string(), "a: /Q /T1");
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err.find(kTextPrompt), std::string::npos) << "the text restorer ran";
    EXPECT_EQ(run.Unread, kKeys);
    EXPECT_TRUE(ReadFile(Dir / "a.img") == Source) << "diskette differs";
}

// A window program whose packed copy in the file is damaged is never run: where the window
// was asked for that is the error; elsewhere the text restorer restores after a note.
TEST_F(Startup, ADamagedWindowProgramIsNeverRun) {
    std::string file = ReadFile(Dir / "disk.exe");
    const auto part =
        image::FindWindowProgram(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(part) << "the stub carries no window program";
    file[part->Offset + image::WindowProgramHeaderSize + part->Packed / 2] ^= 0x55;
    WriteFile(Dir / "damaged.exe", file);
    fs::permissions(Dir / "damaged.exe", fs::perms::owner_all);
    struct Row {
        const char* env;
        int exit;
        const char* note;
    };
    const Row rows[] = {
        {"KOVA_SYSTEM=os2 QT_QPA_PLATFORM=offscreen", 126,
         "KOVA: the window restorer cannot start: its packed copy in this file is damaged\n"},
        {"DISPLAY=:93", 0,
         "KOVA: the window restorer cannot start (its packed copy in this file is damaged); the "
         "text restorer runs\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.env);
        fs::remove(Dir / "a.img");
        const FileRun run = Start(r.env, "a:", "damaged.exe");
        EXPECT_EQ(run.Exit, r.exit) << run.Err;
        EXPECT_EQ(run.Err.substr(0, std::string(r.note).size()), r.note) << run.Err;
        if (r.exit == 0) {
            EXPECT_TRUE(ReadFile(Dir / "a.img") == Source) << "diskette differs";
        } else {
            EXPECT_EQ(run.Err, r.note);
            EXPECT_FALSE(fs::exists(Dir / "a.img")) << "the drive was touched";
        }
    }
}

// Without a runtime folder Qt takes as it is, the window program gets a private one for its
// run, so that Qt has nothing to complain about on the user's terminal; the folder goes with
// it, and the session's own folder is left as it was.
TEST_F(Startup, WithoutAUsableRuntimeFolderQtGetsAPrivateOneAndSaysNothing) {
    const fs::path temporary = Dir / "tmp", open = Dir / "open-runtime";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const std::string& runtime : {std::string(), open.string(), (Dir / "missing").string()}) {
        SCOPED_TRACE("XDG_RUNTIME_DIR=" + runtime);
        fs::remove(Dir / "a.img");
        fs::create_directories(temporary);
        const std::string set = runtime.empty() ? "" : " XDG_RUNTIME_DIR=" + runtime;
        const FileRun run =
            Start("KOVA_SYSTEM=os2 QT_QPA_PLATFORM=offscreen TMPDIR=" + temporary.string() + set,
                  "a: /Q /T1");
        EXPECT_EQ(run.Exit, 0) << run.Err;
        for (const char* complaint : {"XDG_RUNTIME_DIR", "runtime directory", "QStandardPaths"})
            EXPECT_EQ(run.Err.find(complaint), std::string::npos) << run.Err;
        EXPECT_TRUE(fs::is_empty(temporary)) << "the runtime folder was left behind";
        EXPECT_TRUE(ReadFile(Dir / "a.img") == Source) << "diskette differs";
    }
    EXPECT_EQ(fs::status(open).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_FALSE(fs::exists(Dir / "missing"));
}

// A display that takes the connection and never answers (an X socket nobody accepts on, in
// the abstract namespace where the X library looks first) is given up after a few seconds,
// and the text restorer runs.
TEST_F(Startup, ADisplayThatNeverAnswersIsGivenUpSoon) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    int number = 0;
    for (int candidate = 7000 + ::getpid() % 1000; number == 0 && candidate < 9000; ++candidate) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(candidate);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0)
            number = candidate;
    }
    ASSERT_NE(number, 0) << "no free display number";
    ASSERT_EQ(::listen(listening, 4), 0);
    const FileRun run = Start("DISPLAY=:" + std::to_string(number));
    ::close(listening);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::string note =
        "KOVA: the window restorer cannot start (it did not start within 5 seconds); the text "
        "restorer runs\n";
    EXPECT_EQ(run.Err.substr(0, note.size()), note) << run.Err;
    EXPECT_TRUE(ReadFile(Dir / "a.img") == Source) << "diskette differs";
}

// An image file asked for on the command line is the text restorer's work even where a
// window could open: the window restorer has no /D and would write drive A:.
TEST_F(Startup, AnImageFileAlwaysRunsTheTextRestorer) {
    const std::string display = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Dir.string();
    for (const std::string& env : {display, display + " KOVA_SYSTEM=os2"}) {
        for (const char* option : {"/D=out.img", "-d=out.img"}) {
            SCOPED_TRACE(env + " " + option);
            fs::remove(Dir / "out.img");
            const FileRun run = Start(env, option);
            EXPECT_EQ(run.Exit, 0) << run.Err;
            EXPECT_EQ(run.Err, "");
            EXPECT_NE(run.Out.find("The operation completed with no error."), std::string::npos)
                << run.Out;
            EXPECT_TRUE(ReadFile(Dir / "out.img") == Source) << "image file differs";
            EXPECT_FALSE(fs::exists(Dir / "a.img")) << "the drive was written";
        }
    }
}

// Everything before the image is the restorer part: at most 1.5 MiB, and kova info adds up
// its pieces.
TEST_F(Startup, TheRestorerPartIsSmallAndKovaInfoListsItsPieces) {
    const std::string info = RunIn(Dir, {KOVA_TOOL, "info", "disk.exe"}).Out;
    const auto at = info.find("Restorer part:");
    ASSERT_NE(at, std::string::npos) << info;
    unsigned long total = 0, text = 0, window = 0, unpacked = 0, fill = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at,
                          "Restorer part: %lu bytes: text restorer and start-up %lu, window "
                          "restorer %lu (zlib; %lu unpacked), zero fill %lu",
                          &total, &text, &window, &unpacked, &fill),
              5)
        << info.substr(at, info.find('\n', at) - at);
    EXPECT_EQ(total, text + window + fill);
    EXPECT_EQ(total, (fs::file_size(KOVA_STUB) + 511) / 512 * 512);
    // A sanitizer build's stub is instrumented and dynamic: its size says nothing.
    if (KOVA_STUB_IS_RELEASE) {
        EXPECT_LE(total, 1536u * 1024u);
    }
    EXPECT_LT(fill, 512u);
    EXPECT_GT(window, 0u);
    EXPECT_LT(window, unpacked);
}

// Whether the process has a handler of its own for the signal (its SigCgt mask).
bool Catches(pid_t pid, int signal) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The pid of the one child of `parent`, or 0.
pid_t ChildOf(pid_t parent) {
    const std::string children = ReadFile("/proc/" + std::to_string(parent) + "/task/" +
                                          std::to_string(parent) + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::stol(children));
}

TEST_F(Startup, ATerminationSentToTheFileReachesTheWindowRestorer) {
    // The window restorer waits at its dialog (no /Q); the signal goes to the stub's pid.
    const pid_t stub = ::fork();
    if (stub == 0) {
        ::chdir(Dir.c_str());
        ::execle("./disk.exe", "./disk.exe", "a:", nullptr,
                 (char* const[]){const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                                 const_cast<char*>("KOVA_SYSTEM=os2"),
                                 const_cast<char*>("KOVA_TONES=off"),
                                 const_cast<char*>("KOVA_DRIVE_A=file:a.img"), nullptr});
        ::_exit(127);
    }
    ASSERT_GT(stub, 0);
    pid_t window = 0;
    kovatest::WaitUntil(std::chrono::seconds(10), [&] { return (window = ChildOf(stub)) != 0; });
    ASSERT_NE(window, 0) << "the window program did not start";
    // The signal is sent once the window program has taken it over.
    EXPECT_TRUE(kovatest::WaitUntil(std::chrono::seconds(10), [&] {
        return Catches(window, SIGTERM);
    })) << "the window program never caught SIGTERM";
    ASSERT_EQ(::kill(stub, SIGTERM), 0);

    int status = 0;
    pid_t ended = 0;
    kovatest::WaitUntil(std::chrono::seconds(10),
                        [&] { return (ended = ::waitpid(stub, &status, WNOHANG)) != 0; });
    if (ended == 0) {
        ::kill(window, SIGKILL);
        ::kill(stub, SIGKILL);
        ::waitpid(stub, &status, 0);
        FAIL() << "the file did not end after SIGTERM";
    }
    // The stub outlived the signal and ended when the window restorer did.
    EXPECT_TRUE(WIFEXITED(status)) << "the stub itself was killed";
    const bool windowGone =
        kovatest::WaitUntil(std::chrono::seconds(2), [&] { return ::kill(window, 0) != 0; });
    EXPECT_TRUE(windowGone) << "the window restorer is still running";
    if (!windowGone) ::kill(window, SIGKILL);
}

}  // namespace

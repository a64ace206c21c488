// kova extract of a protected file given neither --password nor
// --password-file, run on a pseudo-terminal as a user at a terminal runs it:
// it asks on the terminal with echo off, and leaves the terminal as it found
// it, also after Ctrl-C; with standard input from elsewhere it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "tests/tools/kova_process.h"

namespace kovatest {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal whose far end is kova's controlling terminal. The test
// keeps a descriptor of that end too, so that the settings kova leaves there
// can be read after it ended.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* name = ptsname(master_);
        if (name == nullptr) return;
        name_ = name;
        terminal_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Opened() const { return terminal_ >= 0; }
    const std::string& Name() const { return name_; }
    int Master() const { return master_; }

    bool Echoes() const {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Everything written to the terminal so far, waiting up to `wait` for
    // `until` to appear in it.
    std::string& Read(const std::string& until, std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        while (seen_.find(until) == std::string::npos && Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return seen_;
    }

    void Type(const std::string& keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

private:
    int master_ = -1;
    int terminal_ = -1;
    std::string name_;
    std::string seen_;
};

// kova in a session of its own with the terminal as its controlling one, its
// output there, and its standard input there or from /dev/null.
pid_t StartOnTerminal(const PseudoTerminal& tty, const std::vector<std::string>& args,
                      bool inputFromTerminal) {
    std::vector<std::string> argv = {KOVA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    const int terminal = open(tty.Name().c_str(), O_RDWR);  // becomes the controlling terminal
    const int input = inputFromTerminal ? terminal : open("/dev/null", O_RDONLY);
    if (terminal < 0 || input < 0) _exit(125);
    dup2(input, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    execv(pointers[0], pointers.data());
    _exit(126);
}

// The exit status, or minus the signal that ended it; -1000 after 20 s.
int WaitFor(pid_t pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1000;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class PasswordPrompt : public testing::Test {
protected:
    void SetUp() override {
        if (!tty_.Opened()) GTEST_SKIP() << "no pseudo-terminal opens here (no /dev/pts?)";
        disk_ = SampleBytes(1474560, 7);
        WriteBytes(dir_.Path("disk.img"), disk_);
        const RunResult built = RunKova({"build", "-q", "-o", dir_.Path("locked.exe"),
                                         dir_.Path("disk.img"), "--password", "Secret"});
        ASSERT_EQ(built.ExitCode, 0) << built.Err;
    }

    // kova extract started on the terminal; returns once it asks (or gave up).
    pid_t StartExtract(bool inputFromTerminal = true) {
        const pid_t pid = StartOnTerminal(
            tty_, {"extract", dir_.Path("locked.exe"), dir_.Path("out.img")}, inputFromTerminal);
        if (inputFromTerminal) tty_.Read("Password for ", std::chrono::seconds(10));
        return pid;
    }

    TempDir dir_;
    PseudoTerminal tty_;
    std::vector<uint8_t> disk_;
};

TEST_F(PasswordPrompt, AsksWithoutEchoAndTakesTheTypedPassword) {
    const pid_t pid = StartExtract();
    EXPECT_NE(tty_.Read("", {}).find("Password for " + dir_.Path("locked.exe") + ": "),
              std::string::npos)
        << tty_.Read("", {});
    EXPECT_FALSE(tty_.Echoes()) << "echo is on while the password is typed";
    tty_.Type("secret\n");  // upper-cased like --password
    EXPECT_EQ(WaitFor(pid), 0) << tty_.Read("", std::chrono::milliseconds(200));
    EXPECT_EQ(ReadBytes(dir_.Path("out.img")), disk_);
    EXPECT_EQ(tty_.Read("", {}).find("secret"), std::string::npos) << "the password was echoed";
    EXPECT_TRUE(tty_.Echoes()) << "the terminal was left without echo";
}

TEST_F(PasswordPrompt, AWrongTypedPasswordIsRefused) {
    const pid_t pid = StartExtract();
    tty_.Type("Trace\r");
    EXPECT_EQ(WaitFor(pid), 4);
    EXPECT_NE(tty_.Read("wrong password", std::chrono::seconds(2)).find(": wrong password"),
              std::string::npos)
        << tty_.Read("", {});
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("out.img")));
    EXPECT_TRUE(tty_.Echoes());
}

TEST_F(PasswordPrompt, CtrlCAtThePromptGivesTheTerminalBackItsEcho) {
    const pid_t pid = StartExtract();
    ASSERT_FALSE(tty_.Echoes());
    tty_.Type("Sec\x03");  // Ctrl-C: SIGINT from the terminal, kova's default
    const int status = WaitFor(pid);
    EXPECT_TRUE(status == -SIGINT || status == 130) << status;
    EXPECT_TRUE(tty_.Echoes()) << "the terminal was left without echo";
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("out.img")));
}

TEST_F(PasswordPrompt, WithStandardInputFromElsewhereItRefusesWithoutAsking) {
    const pid_t pid = StartExtract(/*inputFromTerminal=*/false);
    EXPECT_EQ(WaitFor(pid), 4);
    const std::string& shown = tty_.Read("password protected", std::chrono::seconds(2));
    EXPECT_NE(shown.find("give --password or --password-file"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Password for"), std::string::npos) << shown;
}

}  // namespace
}  // namespace kovatest

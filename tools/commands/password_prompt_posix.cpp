#include "tools/commands/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "posix/write_all.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

// The signals that end or stop a process from the terminal or from outside.
constexpr std::array<int, 5> Signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

volatile sig_atomic_t caught = 0;

void OnSignalWhileAsking(int signal) { caught = signal; }

// The terminal with echo off for the scope's lifetime, and the signals above
// caught without SA_RESTART, so that they end the read at once.
class QuietTerminal {
public:
    explicit QuietTerminal(int fd) : fd_(fd) {
        caught = 0;
        struct sigaction action {};
        action.sa_handler = OnSignalWhileAsking;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < Signals.size(); ++i)
            sigaction(Signals[i], &action, &previous_[i]);
        quiet_ = tcgetattr(fd_, &saved_) == 0;
        if (quiet_) {
            termios silent = saved_;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
            quiet_ = tcsetattr(fd_, TCSAFLUSH, &silent) == 0;
        }
    }
    ~QuietTerminal() { Restore(); }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    void Restore() {
        if (quiet_) tcsetattr(fd_, TCSAFLUSH, &saved_);
        quiet_ = false;
        if (!handlersInstalled_) return;
        for (std::size_t i = 0; i < Signals.size(); ++i)
            sigaction(Signals[i], &previous_[i], nullptr);
        handlersInstalled_ = false;
    }

private:
    int fd_;
    termios saved_{};
    bool quiet_ = false;
    bool handlersInstalled_ = true;
    std::array<struct sigaction, Signals.size()> previous_{};
};

class TerminalFile {
public:
    TerminalFile() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TerminalFile() {
        if (fd_ >= 0) close(fd_);
    }
    TerminalFile(const TerminalFile&) = delete;
    TerminalFile& operator=(const TerminalFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

void Show(int fd, const std::string& text) { posix::WriteAll(fd, text.data(), text.size()); }

enum class LineEnd { Line, EndOfInput, Signal };

// One line, without its end; a character at a time, so that nothing typed
// after it is taken from the terminal.
LineEnd ReadLine(int fd, std::string& line) {
    for (;;) {
        if (caught) return LineEnd::Signal;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return LineEnd::EndOfInput;
        if (c == '\n' || c == '\r') return LineEnd::Line;
        line.push_back(c);
    }
}

}  // namespace

std::optional<std::string> AskPasswordOnTerminal(const std::string& prompt) {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    TerminalFile terminal;
    if (terminal.Fd() < 0) return std::nullopt;
    for (;;) {
        std::string line;
        LineEnd end;
        {
            QuietTerminal quiet(terminal.Fd());
            Show(terminal.Fd(), prompt);
            end = ReadLine(terminal.Fd(), line);
            Show(terminal.Fd(), "\n");  // the Enter that was not echoed
        }
        if (end == LineEnd::Line) return line;
        if (end == LineEnd::EndOfInput)
            throw ToolError(ExitPassword, "no password typed (the terminal's input ended)");
        // The terminal is itself again: the signal now does what it would have done.
        // A stop (Ctrl-Z) comes back here and asks again.
        const int signal = caught;
        raise(signal);
        if (signal != SIGTSTP) throw ToolError(ExitInterrupted, "interrupted");
    }
}

}  // namespace tools

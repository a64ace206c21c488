#include "platform/host/key_reader.h"
#include "platform/host/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/host/keys.h"

namespace host {
namespace {

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int kSequenceWaitMs = 50;

// Ctrl-C (and a hang-up or kill) must not leave the user's terminal raw: the
// handler puts the saved mode back, then lets the signal end the program.
int SignalTerminal = -1;
termios SignalSavedMode{};

void RestoreTerminalAndReraise(int signal) {
    if (SignalTerminal >= 0) ::tcsetattr(SignalTerminal, TCSANOW, &SignalSavedMode);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void RestoreTerminalOnSignals(int fd, const termios& saved) {
    SignalTerminal = fd;
    SignalSavedMode = saved;
    // Stop signals the program catches itself end it through its own path,
    // which puts the terminal back as this reader's destructor does.
    ::signal(SIGQUIT, RestoreTerminalAndReraise);
    if (StopSignalsCaught()) return;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, RestoreTerminalAndReraise);
}

class StreamKeys final : public KeyReader {
public:
    explicit StreamKeys(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {
        if (terminal_ && ::tcgetattr(fd_, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
            raw.c_iflag &= ~(ICRNL | IXON);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            rawMode_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
            if (rawMode_) RestoreTerminalOnSignals(fd_, saved_);
        }
    }
    ~StreamKeys() override {
        if (rawMode_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }

    bool KeyWaiting() override { return !pending_.empty() || Readable(0); }

    std::optional<Key> ReadKey() override {
        if (!terminal_) {
            if (pending_.empty() && !Fill(-1)) return std::nullopt;
            const std::uint8_t byte = pending_.front();
            pending_.pop_front();
            return Key{byte, ScanCodeOf(byte)};
        }
        while (true) {
            if (pending_.empty() && !Fill(-1)) return std::nullopt;
            const std::vector<std::uint8_t> bytes(pending_.begin(), pending_.end());
            Decoded d = DecodeTerminalKey(bytes, false);
            if (d.used == 0) {
                // Inside a sequence: more bytes come at once, or the ESC stood alone.
                if (!Fill(kSequenceWaitMs)) d = DecodeTerminalKey(bytes, true);
                if (d.used == 0) continue;
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(d.used));
            if (d.key.ascii == 0 && d.key.scan == 0) continue;  // a sequence without a PC key
            return d.key;
        }
    }

    std::optional<std::string> ReadLine() override {
        if (rawMode_) ::tcsetattr(fd_, TCSANOW, &saved_);
        std::string line;
        bool any = false;
        while (true) {
            if (pending_.empty() && !Fill(-1)) break;
            any = true;
            const char c = static_cast<char>(pending_.front());
            pending_.pop_front();
            if (c == '\n') break;
            line += c;
        }
        if (rawMode_) {
            termios raw{};
            ::tcgetattr(fd_, &raw);
            raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
            raw.c_iflag &= ~(ICRNL | IXON);
            ::tcsetattr(fd_, TCSANOW, &raw);
        }
        if (!any) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    void DiscardPending() override {
        if (!terminal_) return;
        ::tcflush(fd_, TCIFLUSH);
        pending_.clear();
    }

private:
    bool Readable(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    // Reads what is there (waiting up to timeoutMs, -1 = as long as it takes); false at the
    // end of the input or when nothing came in time.
    bool Fill(int timeoutMs) {
        if (timeoutMs >= 0 && !Readable(timeoutMs)) return false;
        std::uint8_t buffer[256];
        ssize_t n;
        do {
            n = ::read(fd_, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR && PendingStopSignal() == 0);
        if (n <= 0) return false;
        pending_.insert(pending_.end(), buffer, buffer + n);
        return true;
    }

    int fd_;
    bool terminal_;
    bool rawMode_ = false;
    termios saved_{};
    std::deque<std::uint8_t> pending_;
};

}  // namespace

std::unique_ptr<KeyReader> CreateKeyReader(int fd) { return std::make_unique<StreamKeys>(fd); }

}  // namespace host

#include "platform/host/key_reader.h"
#include "platform/host/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/host/keys.h"
#include "posix/write_all.h"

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

    // CR, LF and CR LF are each one Enter: the LF of a CR LF, whether it ends a key or a
    // line, is dropped at the next read.
    std::optional<Key> ReadKey() override {
        while (true) {
            std::optional<Key> key = NextKey();
            if (!key) return std::nullopt;
            if (DropsLineFeed(*key)) continue;
            if (IsLineEnd(*key)) return EndOfLine(*key);
            return key;
        }
    }

    // The terminal stays raw: the line is echoed and edited here, so that every line end
    // is the one Enter ReadKey sees, and no line end is left for the next prompt.
    std::optional<std::string> ReadLine() override {
        std::string line;
        while (true) {
            std::optional<Key> key = NextKey();
            if (!key) break;
            if (DropsLineFeed(*key)) continue;
            if (IsLineEnd(*key)) {
                EndOfLine(*key);
                Echo("\n");  // the terminal's output starts the new line as for all text
                return line;
            }
            if (!terminal_) {
                line += static_cast<char>(key->ascii);
            } else if (key->ascii == 0x08) {
                if (!line.empty()) {
                    // A character typed as UTF-8 is taken back whole.
                    while (!line.empty() && (line.back() & 0xC0) == 0x80) line.pop_back();
                    if (!line.empty()) line.pop_back();
                    Echo("\b \b");
                }
            } else if (key->ascii >= 0x20 && key->ascii != 0x7F) {
                // Extended keys and other control keys have no place in a typed line.
                line += static_cast<char>(key->ascii);
                Echo(std::string_view(reinterpret_cast<const char*>(&key->ascii), 1));
            }
        }
        // The end of the input: a line typed so far still counts.
        if (line.empty()) return std::nullopt;
        return line;
    }

    void DiscardPending() override {
        if (!terminal_) return;
        ::tcflush(fd_, TCIFLUSH);
        pending_.clear();
    }

private:
    static bool IsLineEnd(const Key& key) { return key.ascii == '\r' || key.ascii == '\n'; }

    bool DropsLineFeed(const Key& key) {
        const bool drop = afterCr_ && key.ascii == '\n';
        afterCr_ = false;
        return drop;
    }

    Key EndOfLine(const Key& key) {
        afterCr_ = key.ascii == '\r';
        return Key{'\r', 0x1C};
    }

    // In raw mode the terminal echoes nothing itself.
    void Echo(std::string_view text) {
        if (rawMode_) posix::WriteAll(fd_, text.data(), text.size());
    }

    // The next key as it arrives: a byte from a pipe, a decoded key from a terminal.
    std::optional<Key> NextKey() {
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
    bool afterCr_ = false;  // the last key or line ended with a CR
};

}  // namespace

std::unique_ptr<KeyReader> CreateKeyReader(int fd) { return std::make_unique<StreamKeys>(fd); }

}  // namespace host

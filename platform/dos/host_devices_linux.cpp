// The machine's devices on platform/host: the screen converts code page 850
// to the terminal's UTF-8, tones go to the host's tone sink, the parallel
// ports are KOVA_LPT1..3 (or /dev/lp0..2), the keyboard is standard input.
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/devices.h"
#include "platform/dos/host_devices.h"
#include "platform/dos/machine.h"
#include "platform/host/console.h"
#include "encoding/cp850.h"
#include "platform/host/environment.h"
#include "platform/host/key_reader.h"
#include "platform/host/keys.h"
#include "platform/host/parallel_port.h"
#include "platform/host/tones.h"

namespace dos {
namespace {

class TerminalScreen final : public Screen {
public:
    void Write(int stream, const uint8_t* bytes, std::size_t length) override {
        host::WriteCp850(stream == 2 ? 2 : 1,
                         std::string_view(reinterpret_cast<const char*>(bytes), length));
    }
};

// The sink opens at the first tone: a restore plays its tones at its end, and
// opening a sound device costs more than the rest of a /D restore's start.
class HostTones final : public ToneOutput {
public:
    void Tone(uint32_t hertz, uint32_t milliseconds) override {
        if (!opened_) {
            sink_ = host::CreateToneSink(host::ProcessEnvironment());
            opened_ = true;
        }
        if (sink_) sink_->Play(hertz, milliseconds);
    }

private:
    std::unique_ptr<host::ToneSink> sink_;
    bool opened_ = false;
};

class HostPrinter final : public PrinterStream {
public:
    explicit HostPrinter(int fd) : fd_(fd) {}
    ~HostPrinter() override { ::close(fd_); }
    std::size_t Write(const uint8_t* bytes, std::size_t length) override {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd_, bytes + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_;
};

class HostPorts final : public ParallelPorts {
public:
    uint8_t Status(int port) override {
        return host::PrinterStatus(host::PortFor(port + 1, host::ProcessEnvironment()));
    }
    std::unique_ptr<PrinterStream> Open(int port) override {
        const int fd = host::OpenPrinter(host::PortFor(port + 1, host::ProcessEnvironment()));
        if (fd < 0) return nullptr;
        return std::make_unique<HostPrinter>(fd);
    }
};

// Standard input through the host's key reader: a terminal in raw mode with
// PC scan codes, or the bytes of a pipe as they are.
class HostKeys final : public Keyboard {
public:
    HostKeys() : reader_(host::CreateKeyReader(0)) {}
    bool KeyWaiting() override { return scan_ >= 0 || reader_->KeyWaiting(); }
    int ReadKey() override {
        if (scan_ >= 0) {
            const int scan = scan_;
            scan_ = -1;
            return scan;
        }
        const std::optional<host::Key> key = reader_->ReadKey();
        if (!key) return -1;
        // An extended key from the terminal reaches the program as 0 and then
        // its scan code; from a pipe the two bytes come as they are (a 0 byte
        // has no scan code of its own).
        if (key->ascii == 0 && key->scan != 0) scan_ = key->scan;
        return key->ascii;
    }
    bool ReadLine(std::string& line) override {
        const std::optional<std::string> typed = reader_->ReadLine();
        if (!typed) return false;
        line = cp850::FromUtf8(*typed);
        return true;
    }

private:
    std::unique_ptr<host::KeyReader> reader_;
    int scan_ = -1;
};

}  // namespace

void AttachHostDevices(Machine::Parts& parts) {
    parts.Keys = std::make_unique<HostKeys>();
    parts.Display = std::make_unique<TerminalScreen>();
    parts.Tones = std::make_unique<HostTones>();
    parts.Ports = std::make_unique<HostPorts>();
}

}  // namespace dos

// The machine's devices on platform/host: the screen converts code page 850
// to the terminal's UTF-8, tones go to the host's tone sink, the parallel
// ports are KOVA_LPT1..3 (or /dev/lp0..2), the keyboard is standard input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos/host_devices.h"
#include "platform/host/cp850.h"
#include "platform/host/parallel_port.h"
#include "platform/host/tones.h"

namespace dos {
namespace {

class TerminalScreen final : public Screen {
public:
    void Write(int stream, const uint8_t* bytes, std::size_t length) override {
        const std::string text =
            cp850::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
        const int fd = stream == 2 ? 2 : 1;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
};

class HostTones final : public ToneOutput {
public:
    explicit HostTones(std::unique_ptr<host::ToneSink> sink) : sink_(std::move(sink)) {}
    void Tone(uint32_t hertz, uint32_t milliseconds) override {
        if (sink_) sink_->Play(hertz, milliseconds);
    }

private:
    std::unique_ptr<host::ToneSink> sink_;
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

// Bytes of standard input as keys.
class InputKeys final : public Keyboard {
public:
    InputKeys() : interactive_(::isatty(0) == 1) {}
    bool KeyWaiting() override {
        if (ended_) return true;
        pollfd p{0, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    int ReadKey() override {
        if (ended_) return -1;
        uint8_t byte = 0;
        for (;;) {
            const ssize_t n = ::read(0, &byte, 1);
            if (n == 1) return byte;
            if (n < 0 && errno == EINTR) continue;
            ended_ = true;
            return -1;
        }
    }
    bool Interactive() const override { return interactive_; }

private:
    bool interactive_;
    bool ended_ = false;
};

}  // namespace

void AttachHostDevices(Machine::Parts& parts) {
    parts.Keys = std::make_unique<InputKeys>();
    parts.Display = std::make_unique<TerminalScreen>();
    parts.Tones = std::make_unique<HostTones>(host::CreateToneSink(host::ProcessEnvironment()));
    parts.Ports = std::make_unique<HostPorts>();
}

}  // namespace dos

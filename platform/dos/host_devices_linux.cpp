// The machine's devices on platform/host: the screen converts code page 850
// to the terminal's UTF-8, tones go to the host's tone sink, the parallel
// ports are KOVA_LPT1..3 (or /dev/lp0..2), the keyboard is standard input.
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/cp850.h"
#include "platform/dos/devices.h"
#include "platform/dos/host_devices.h"
#include "platform/dos/machine.h"
#include "platform/host/console.h"
#include "platform/host/environment.h"
#include "platform/host/key_reader.h"
#include "platform/host/keys.h"
#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"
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
            sink_ = host::CreateToneSink(host::ProcessEnvironment(), host::CreateSpeakerTones);
            opened_ = true;
        }
        if (sink_) sink_->Play(hertz, milliseconds);
    }

private:
    std::unique_ptr<host::ToneSink> sink_;
    bool opened_ = false;
};

// A print job on the port's printer: a file, a device or a CUPS queue.
class HostPrinter final : public PrinterStream {
public:
    explicit HostPrinter(std::unique_ptr<host::PrinterJob> job) : job_(std::move(job)) {}
    std::size_t Write(const uint8_t* bytes, std::size_t length) override {
        return job_->Write(bytes, length) == 0 ? length : 0;
    }

private:
    std::unique_ptr<host::PrinterJob> job_;
};

class HostPorts final : public ParallelPorts {
public:
    uint8_t Status(int port) override {
        return host::PrinterStatus(host::PortFor(port + 1, host::ProcessEnvironment()));
    }
    std::unique_ptr<PrinterStream> Open(int port, const std::string& title) override {
        host::OpenedPrinterJob opened =
            host::OpenPrinterJob(host::PortFor(port + 1, host::ProcessEnvironment()), title);
        if (!opened.job) return nullptr;
        return std::make_unique<HostPrinter>(std::move(opened.job));
    }
};

// Standard input through the host's key reader: a terminal in raw mode with
// PC scan codes, or the bytes of a pipe as they are. The reader makes every
// line end (CR, LF, CR LF) one Enter, for keys and lines alike.
class HostKeys final : public Keyboard {
public:
    HostKeys() : reader_(host::CreateKeyReader(0)) {}
    bool KeyWaiting() override { return scan_ >= 0 || !held_.empty() || reader_->KeyWaiting(); }
    int ReadKey() override {
        if (scan_ >= 0) {
            const int scan = scan_;
            scan_ = -1;
            return scan;
        }
        std::optional<host::Key> key = NextKey();
        if (!key) return -1;
        // An extended key from the terminal reaches the program as 0 and then
        // its scan code; from a pipe the two bytes come as they are (a 0 byte
        // has no scan code of its own).
        if (key->ascii == 0 && key->scan != 0) scan_ = key->scan;
        return key->ascii;
    }
    bool ReadLine(std::string& line) override {
        std::optional<std::string> typed = reader_->ReadLine();
        if (!typed) return false;
        line = cp850::FromUtf8(*typed);
        return true;
    }

private:
    // The console's keys are code page 850 bytes: a character a UTF-8
    // terminal sends as several bytes is one key. Bytes that are no UTF-8
    // pass as they are.
    std::optional<host::Key> NextKey() {
        std::optional<host::Key> key = Take();
        if (!key || key->ascii < 0xC2 || key->ascii > 0xF4) return key;
        const std::size_t length = key->ascii < 0xE0 ? 2 : key->ascii < 0xF0 ? 3 : 4;
        std::string sequence(1, static_cast<char>(key->ascii));
        while (sequence.size() < length) {
            std::optional<host::Key> next = Take();
            if (!next) break;
            if ((next->ascii & 0xC0) != 0x80) {
                held_.push_back(*next);
                break;
            }
            sequence += static_cast<char>(next->ascii);
        }
        if (sequence.size() < length) {
            for (std::size_t i = sequence.size(); i-- > 1;)
                held_.insert(held_.begin(), host::Key{static_cast<std::uint8_t>(sequence[i]), 0});
            return key;
        }
        const std::string byte = cp850::FromUtf8(sequence);
        return host::Key{static_cast<std::uint8_t>(byte.empty() ? '?' : byte[0]), 0};
    }
    std::optional<host::Key> Take() {
        if (held_.empty()) return reader_->ReadKey();
        const host::Key key = held_.front();
        held_.erase(held_.begin());
        return key;
    }

    std::unique_ptr<host::KeyReader> reader_;
    std::vector<host::Key> held_;  // read ahead while decoding UTF-8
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

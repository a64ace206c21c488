// A DOS machine for in-process tests: scripted keys, captured screen output,
// recorded tones, printer ports with a settable status, and drives from
// KOVA_DRIVE_* style values.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/machine.h"

namespace dostest {

// Thrown by the OnBreak handler that TestMachine installs, so a break unwinds out of the machine's
// code to the test, which can catch this type.
struct BreakReached : std::runtime_error {
    BreakReached() : std::runtime_error("break") {}
};

class ScriptedKeys final : public dos::Keyboard {
public:
    explicit ScriptedKeys(std::string keys) : keys_(std::move(keys)) {}
    // Stays true even when the script is used up, so a caller that polls first still goes on to
    // ReadKey and meets the -1 there.
    bool KeyWaiting() override { return true; }
    int ReadKey() override {
        if (next_ >= keys_.size()) return -1;
        // The cast keeps bytes from 0x80 up positive: 0xFF comes back as 255 and can't be taken
        // for the -1 that marks the end.
        return static_cast<unsigned char>(keys_[next_++]);
    }
    // Shares next_ with ReadKey, so keys and lines can be mixed: with "ab\ncd" a first call gives
    // "ab" and steps over the newline, and ReadKey then gives 'c'. A last line without a newline
    // still counts; false means nothing was left.
    bool ReadLine(std::string& line) override {
        if (next_ >= keys_.size()) return false;
        line.clear();
        while (next_ < keys_.size() && keys_[next_] != '\n') line += keys_[next_++];
        if (next_ < keys_.size()) ++next_;
        return true;
    }

private:
    std::string keys_;
    std::size_t next_ = 0;
};

struct ScreenText {
    std::string Out;
    std::string Err;
};

class CapturedScreen final : public dos::Screen {
public:
    explicit CapturedScreen(ScreenText& text) : text_(text) {}
    void Write(int stream, const uint8_t* bytes, std::size_t length) override {
        (stream == 2 ? text_.Err : text_.Out).append(reinterpret_cast<const char*>(bytes), length);
    }

private:
    ScreenText& text_;
};

using ToneList = std::vector<std::pair<uint32_t, uint32_t>>;

class RecordedTones final : public dos::ToneOutput {
public:
    explicit RecordedTones(ToneList& tones) : tones_(tones) {}
    void Tone(uint32_t hertz, uint32_t ms) override { tones_.emplace_back(hertz, ms); }

private:
    ToneList& tones_;
};

struct PortState {
    uint8_t Status[3] = {0x90, 0x90, 0x90};
    std::string Printed[3];
    std::vector<std::string> Titles;  // of the jobs opened, in order
};

class FakePorts final : public dos::ParallelPorts {
public:
    explicit FakePorts(PortState& state) : state_(state) {}
    uint8_t Status(int port) override { return state_.Status[port]; }
    std::unique_ptr<dos::PrinterStream> Open(int port, const std::string& title) override {
        struct Stream final : dos::PrinterStream {
            std::string& out;
            explicit Stream(std::string& o) : out(o) {}
            std::size_t Write(const uint8_t* b, std::size_t n) override {
                out.append(reinterpret_cast<const char*>(b), n);
                return n;
            }
        };
        state_.Titles.push_back(title);
        // The stream writes straight into the port's string, so successive jobs on one port run
        // together there, and the PortState must outlive each stream.
        return std::make_unique<Stream>(state_.Printed[port]);
    }

private:
    PortState& state_;
};

// Owns the machine and what its devices saw; installs it for Int21h.
class TestMachine {
public:
    explicit TestMachine(std::string keys = {}, std::map<std::string, std::string> env = {}) {
        dos::Machine::Parts parts;
        parts.Keys = std::make_unique<ScriptedKeys>(std::move(keys));
        parts.Display = std::make_unique<CapturedScreen>(Screen);
        parts.Tones = std::make_unique<RecordedTones>(Tones);
        parts.Ports = std::make_unique<FakePorts>(Ports);
        std::string error;
        media::Environment lookup = [env](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        parts.Drives = media::LoadDriveTable(lookup, media::LinuxHostDrives(), error);
        // Throwing here leaves no machine installed, which matters because the destructor doesn't
        // run for a half-built object.
        if (!parts.Drives) throw std::runtime_error(error);
        parts.OnBreak = [] { throw BreakReached(); };
        machine_ = std::make_unique<dos::Machine>(std::move(parts));
        dos::InstallMachine(machine_.get());
    }
    // Uninstalls first: the body runs before the members go, so the installed pointer never refers
    // to a destroyed machine.
    ~TestMachine() { dos::InstallMachine(nullptr); }
    dos::Machine& Machine() { return *machine_; }

    ScreenText Screen;
    ToneList Tones;
    PortState Ports;

private:
    // Declared last so that it is destroyed first, while the Screen, Tones and Ports its devices
    // refer to still exist.
    std::unique_ptr<dos::Machine> machine_;
};

}  // namespace dostest

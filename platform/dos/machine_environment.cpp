// The machine of this process, from the environment.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/host_devices.h"
#include "platform/dos/machine.h"
#include "platform/host/stop_signals.h"

namespace dos {
namespace {

// KOVA_DOS_VERSION=M.mm: the version both version calls answer; 5.50 is
// what the DOS environment of Windows NT answers to the true-version call
// (its plain version call answers 5.00).
// "MAJOR.MINOR", as in 5.50; what follows is ignored.
bool ParseVersion(std::string_view text, unsigned& major, unsigned& minor) {
    const char* end = text.data() + text.size();
    const auto [dot, majorError] = std::from_chars(text.data(), end, major);
    if (majorError != std::errc() || dot == end || *dot != '.') return false;
    return std::from_chars(dot + 1, end, minor).ec == std::errc();
}

DosVersion VersionFromEnvironment() {
    DosVersion v;
    const char* text = std::getenv("KOVA_DOS_VERSION");
    unsigned major = 0, minor = 0;
    if (text && ParseVersion(text, major, minor) && major < 256 && minor < 100) {
        v.TrueMajor = static_cast<uint8_t>(major);
        v.TrueMinor = static_cast<uint8_t>(minor);
        v.Major = static_cast<uint8_t>(major);
        v.Minor = (major == 5 && minor == 50) ? 0 : static_cast<uint8_t>(minor);
    }
    return v;
}

}  // namespace

std::unique_ptr<Machine> Machine::FromEnvironment() {
    Parts parts;
    AttachHostDevices(parts);
    parts.LoadDrives = [](std::string& error) {
        auto drives =
            media::LoadDriveTable(media::ProcessEnvironment(), media::LinuxHostDrives(), error);
        // Every drive letter then answers "invalid drive".
        if (!drives) std::fprintf(stderr, "KOVA: %s\n", error.c_str());
        return drives;
    };
    parts.Version = VersionFromEnvironment();
    // Stop signals become breaks the program can answer (see SetBreakHandler).
    host::CatchStopSignals();
    return std::make_unique<Machine>(std::move(parts));
}

}  // namespace dos

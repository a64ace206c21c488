// Failures of the kova tool and the exit codes they end with.
#pragma once

#include <stdexcept>
#include <string>

namespace tools {

// Exit codes of `kova`, documented in its manual page.
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,     // the command line is wrong
    ExitInput = 2,     // an input cannot be used (missing file, unknown geometry, bad text)
    ExitDamaged = 3,   // the self-restoring file is damaged or its checksum differs
    ExitPassword = 4,  // a password is needed, wrong, or cannot be used
    ExitOutput = 5,    // the output cannot be written
    ExitDrive = 6,     // the drive cannot be used: no such drive, no diskette, write-protected,
                       // no access, a format that fails
    ExitTracks = 7,    // a track was given up (write) or sectors stayed unreadable (read)
    ExitInterrupted = 130,  // Ctrl-C or SIGTERM; the drive was left with its own parameters
};

// Thrown with the message to show (without the "kova: " prefix) and the exit
// code it ends with.
class ToolError : public std::runtime_error {
public:
    ToolError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode Code() const { return code_; }
    // A line shown after the message, pointing to a way out; "" for none.
    const std::string& Hint() const { return hint_; }
    ToolError& WithHint(const std::string& hint) {
        hint_ = hint;
        return *this;
    }

private:
    ExitCode code_;
    std::string hint_;
};

}  // namespace tools

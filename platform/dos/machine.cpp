/*
 * Gives the process one active machine and keeps that machine's handles, drives and break path.
 * ActiveMachine prefers an installed machine, which it does not own, and otherwise builds one from
 * the environment and keeps it. A handle is an index into files_, where an empty slot is a closed
 * handle waiting for reuse.
 */
#include "platform/dos/machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace dos {
namespace {

Machine* Installed = nullptr;
BreakHandler ProgramBreakHandler = nullptr;
std::unique_ptr<Machine> FromEnvironmentMachine;

// Handles the program may hold at once, the console's three included.
constexpr std::size_t MaxHandles = 20;

void DefaultBreak() {
    // As DOS ends a program at Ctrl-C: the default action of the interrupt
    // signal, which also gives the parent the usual exit status.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    // Reached only if raise returns, for example while SIGINT is blocked; 130 is 128 plus signal
    // number 2.
    std::_Exit(130);
}

}  // namespace

// The speaker borrows the clock and the tone output, so parts_ and clock_ must stay declared
// before speaker_.
Machine::Machine(Parts parts) : parts_(std::move(parts)), speaker_(clock_, parts_.Tones.get()) {
    if (!parts_.OnBreak) parts_.OnBreak = DefaultBreak;
    for (uint16_t h = 0; h < 3; ++h) {
        OpenFile console;
        console.Type = OpenFile::Kind::Console;
        console.Readable = true;
        console.Writable = true;
        files_.emplace_back(std::move(console));
    }
}

Machine::~Machine() {
    if (Installed == this) Installed = nullptr;
}

void Machine::Break(BreakReason reason, int signal) {
    // The handler's own service calls must not break again.
    static bool breaking = false;
    // A break raised inside the handler skips it and goes straight to OnBreak.
    if (ProgramBreakHandler && !breaking) {
        breaking = true;
        ProgramBreakHandler(reason, signal);
        breaking = false;
    }
    parts_.OnBreak();
}

void SetBreakHandler(BreakHandler handler) { ProgramBreakHandler = handler; }

std::shared_ptr<media::Drive> Machine::DriveAt(uint8_t number) {
    const media::DriveTable* drives = Drives();
    if (!drives || number < 1 || number > 26) return nullptr;
    return drives->At(LetterOf(number));
}

void Machine::ReportRefusal(const std::string& line) {
    if (line.empty() || line == reportedRefusal_) return;
    reportedRefusal_ = line;
    std::fprintf(stderr, "KOVA: %s\n", line.c_str());
}

char Machine::LetterOf(uint8_t number) const { return static_cast<char>('A' + number - 1); }

const media::DriveTable* Machine::Drives() {
    if (!parts_.Drives && parts_.LoadDrives) {
        // The loader is taken out and cleared before it runs, so a failed load is not tried again;
        // DriveError then keeps the reason.
        const auto load = std::move(parts_.LoadDrives);
        parts_.LoadDrives = nullptr;
        parts_.Drives = load(parts_.DriveError);
    }
    return parts_.Drives ? &*parts_.Drives : nullptr;
}

BlockDeviceState& Machine::DeviceState(uint8_t number) {
    // A number outside 1 to 26 shares the state of drive 1.
    return devices_[(number >= 1 && number <= 26) ? number - 1 : 0];
}

int Machine::AddFile(OpenFile file) {
    // The lowest free handle is reused first, so closing 1 and opening a file gives 1 again.
    // Growing the table may move its entries, so a pointer from File must not be kept across this
    // call.
    for (std::size_t h = 0; h < files_.size(); ++h) {
        if (!files_[h]) {
            files_[h] = std::move(file);
            return static_cast<int>(h);
        }
    }
    if (files_.size() >= MaxHandles) return -1;
    files_.emplace_back(std::move(file));
    return static_cast<int>(files_.size() - 1);
}

OpenFile* Machine::File(uint16_t handle) {
    if (handle >= files_.size() || !files_[handle]) return nullptr;
    return &*files_[handle];
}

void Machine::RemoveFile(uint16_t handle) {
    if (handle < files_.size()) files_[handle].reset();
}

Machine& ActiveMachine() {
    if (Installed) return *Installed;
    if (!FromEnvironmentMachine) FromEnvironmentMachine = Machine::FromEnvironment();
    return *FromEnvironmentMachine;
}

void InstallMachine(Machine* machine) { Installed = machine; }

}  // namespace dos

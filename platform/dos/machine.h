// The DOS machine the restorer runs on: its drives, open files, devices,
// clock, timer and speaker, and the extended error of the latest failed
// call. Int21h and Int17h work on the active machine; by default it is built
// from the environment on first use, tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/devices.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/packets.h"
#include "platform/dos/timer_speaker.h"
#include "platform/media/drive.h"
#include "platform/media/drive_table.h"
#include "posix/replacement.h"
#include "posix/unique_fd.h"

namespace dos {

struct DosVersion {
    uint8_t Major = 6;
    uint8_t Minor = 22;
    uint8_t TrueMajor = 6;
    uint8_t TrueMinor = 22;
};

// One entry of the handle table.
struct OpenFile {
    enum class Kind { Console, HostFile, Printer } Type = Kind::HostFile;
    posix::UniqueFd Host;  // HostFile, unless a Replacement holds its descriptor
    // A HostFile that replaces its name only when committed; it holds the descriptor.
    std::unique_ptr<posix::Replacement> Replacement;
    int Descriptor() const { return Replacement ? Replacement->Fd() : Host.Get(); }
    std::unique_ptr<PrinterStream> Printer;  // Printer
    bool Readable = false;
    bool Writable = false;
};

// What a drive letter's block device remembers between calls, as the DOS
// driver does: the track layout sent with the last set-parameters call.
struct BlockDeviceState {
    std::vector<LayoutEntry> Layout;
    uint16_t BytesPerSector = 512;
};

class Machine {
public:
    struct Parts {
        std::unique_ptr<Keyboard> Keys;
        std::unique_ptr<Screen> Display;
        std::unique_ptr<ToneOutput> Tones;
        std::unique_ptr<ParallelPorts> Ports;
        std::optional<media::DriveTable> Drives;
        // Makes Drives at the first drive call when it is empty: a restore
        // into an image file then looks for no drive at all.
        std::function<std::optional<media::DriveTable>(std::string& error)> LoadDrives;
        std::string DriveError;  // why Drives is missing
        DosVersion Version;
        // Ctrl-C, or the end of the keyboard input, at a console read. The
        // default ends the process as the break handler of DOS does.
        std::function<void()> OnBreak;
    };

    explicit Machine(Parts parts);
    ~Machine();

    // The machine of this process: drives from KOVA_DRIVE_*, devices from
    // platform/host, the version from KOVA_DOS_VERSION ("5.50": the DOS of
    // Windows NT).
    static std::unique_ptr<Machine> FromEnvironment();

    Keyboard& Keys() { return *parts_.Keys; }
    Screen& Display() { return *parts_.Display; }
    ParallelPorts& Ports() { return *parts_.Ports; }
    const DosVersion& Version() const { return parts_.Version; }
    Clock& Time() { return clock_; }
    TimerSpeaker& Speaker() { return speaker_; }
    // Calls the program's break handler, then the default of Parts.
    void Break(BreakReason reason = BreakReason::CtrlC, int signal = 0);

    // The drive at a DOS drive number (1 = A:), or null.
    std::shared_ptr<media::Drive> DriveAt(uint8_t number);
    char LetterOf(uint8_t number) const;
    const media::DriveTable* Drives();
    BlockDeviceState& DeviceState(uint8_t number);
    // Puts a drive's refusal (media::Drive::Refusal) on standard error, once for each
    // line, so that it comes before the restorer's own line for the code.
    void ReportRefusal(const std::string& line);

    // Handle table: 0 to 2 are the console.
    int AddFile(OpenFile file);
    OpenFile* File(uint16_t handle);
    void RemoveFile(uint16_t handle);

    // The extended error of the latest failed call (function 59h).
    uint16_t ExtendedError = 0;

    // The rest of a console line that a read of handle 0 did not take.
    std::string PendingLine;

    // The title of the print jobs the printer devices open (SetPrintJobTitle).
    std::string PrintJobTitle;

private:
    Parts parts_;
    Clock clock_;
    TimerSpeaker speaker_;
    std::vector<std::optional<OpenFile>> files_;
    BlockDeviceState devices_[26];
    std::string reportedRefusal_;
};

// The machine Int21h and Int17h work on.
Machine& ActiveMachine();
// Installs a machine for this process (null: back to the one from the
// environment). The caller keeps ownership.
void InstallMachine(Machine* machine);

}  // namespace dos

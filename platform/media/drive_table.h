// The drive letters A: to Z: and the drives behind them, built from the environment:
//   KOVA_DRIVE_<L>=KIND[:TARGET][,FLAG...]
// kinds file:PATH, device:PATH, fixed, cdrom, tape, optical, remote, alias:L, none;
// flags ro, empty, cyl=N, type=N, faults=PATH. KOVA_MEDIA_LOG=PATH logs every drive operation.
// With no KOVA_DRIVE_* set at all, the machine's own diskette drives get letters (see
// DefaultDriveEntries). The syntax is written out in platform/media/README.md.
#pragma once

#include "platform/media/drive.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// One parsed KOVA_DRIVE_<L> value.
struct DriveEntry {
    enum class Type : std::uint8_t {
        kFile,
        kDevice,
        kFixed,
        kCdRom,
        kTape,
        kOptical,
        kRemote,
        kAlias,
        kNone
    };
    Type type = Type::kNone;
    std::string target;                      // PATH of file: and device:
    char aliasOf = 0;                        // L of alias:L, upper case
    bool readOnly = false;                   // ro
    bool empty = false;                      // empty: no medium, not ready
    std::optional<std::uint16_t> cylinders;  // cyl=N: cylinders the drive reports
    std::optional<DeviceType> deviceType;    // type=N: device type the drive reports
    std::string faultsPath;                  // faults=PATH
    bool operator==(const DriveEntry&) const = default;
};

// Parses one value; on failure returns nothing and puts a message naming the fault in error.
std::optional<DriveEntry> ParseDriveEntry(std::string_view text, std::string& error);
// The kind's name as an entry spells it: "file", "device", "alias"...
std::string_view DriveEntryKindName(DriveEntry::Type type);

// What the defaults look at on this machine (replaced in tests).
class HostDrives {
public:
    virtual ~HostDrives() = default;
    virtual bool IsBlockDevice(const std::string& path) const = 0;
    // Removable USB disks holding a diskette-sized medium (/dev/sdX), in name order.
    virtual std::vector<std::string> UsbFloppies() const = 0;
};
const HostDrives& LinuxHostDrives();

// Entries for A: to Z: when no KOVA_DRIVE_* is set: /dev/fd0 and /dev/fd1 when they are block
// devices, then USB floppies, take A:, B:, then D: onwards; a single diskette drive also answers
// as B: (alias:A, as on a one-drive PC); C: is fixed; the rest is none.
std::array<DriveEntry, 26> DefaultDriveEntries(const HostDrives& host);

// Environment lookup: the value of a variable, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment ProcessEnvironment();

class DriveTable {
public:
    // The drive at a letter ('a'..'z' or 'A'..'Z'); a drive of kind kNone for other characters.
    std::shared_ptr<Drive> At(char letter) const;
    // Logical map: 0 when the letter is the only letter of its drive, else the number (1 = A:)
    // of the letter that its drive is now mapped to.
    std::uint8_t LogicalMap(char letter) const;
    // CD-ROM letters in order, as the CD-ROM driver reports them.
    std::vector<char> CdRomLetters() const;
    const DriveEntry& Entry(char letter) const;

    // Builds drives from entries. Faults files are read here; a bad one fails the table.
    static std::optional<DriveTable> Create(const std::array<DriveEntry, 26>& entries,
                                            const std::string& logPath, std::string& error);

private:
    std::array<DriveEntry, 26> entries_;
    std::array<std::shared_ptr<Drive>, 26> drives_;
};

// The table for this process: KOVA_DRIVE_A .. KOVA_DRIVE_Z (or the defaults), KOVA_MEDIA_LOG.
// A bad value gives nothing and an error such as "KOVA_DRIVE_A: unknown kind 'flopy'".
std::optional<DriveTable> LoadDriveTable(const Environment& env, const HostDrives& host,
                                         std::string& error);

}  // namespace media

/*
 * Builds the table of drives for the letters A to Z from environment values, or from the devices
 * found on the host when no letter has a value. Loading turns values into entries, and Create
 * turns entries into drives, adding layers for flags, faults and logging where they apply. An
 * alias letter is built onto its owner's drive, so both act on the same one. A bad value, faults
 * file or log path ends the load with an error and no table.
 */
#include "platform/media/drive_table.h"

#include "platform/media/device_drive.h"
#include "platform/media/drive_flags.h"
#include "platform/media/faults_file.h"
#include "platform/media/media_log.h"
#include "platform/media/stand_in_drive.h"
#include "platform/media/virtual_diskette.h"

#include <cstdlib>

namespace media {
namespace {

int Index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

DriveKind KindOf(DriveEntry::Type type) {
    switch (type) {
        case DriveEntry::Type::kFile:
        case DriveEntry::Type::kDevice:
            return DriveKind::kDiskette;
        case DriveEntry::Type::kFixed:
            return DriveKind::kFixed;
        case DriveEntry::Type::kCdRom:
            return DriveKind::kCdRom;
        case DriveEntry::Type::kTape:
            return DriveKind::kTape;
        case DriveEntry::Type::kOptical:
            return DriveKind::kOptical;
        case DriveEntry::Type::kRemote:
            return DriveKind::kRemote;
        default:
            return DriveKind::kNone;
    }
}

std::shared_ptr<Drive> CreateBase(const DriveEntry& entry) {
    switch (entry.type) {
        case DriveEntry::Type::kFile:
            return CreateVirtualDiskette(entry.target, entry.deviceType);
        case DriveEntry::Type::kDevice:
            return CreateDeviceDrive(entry.target, entry.deviceType);
        default:
            return CreateStandInDrive(KindOf(entry.type));
    }
}

const DriveEntry kNoDrive{};

}  // namespace

std::shared_ptr<Drive> DriveTable::At(char letter) const {
    const int i = Index(letter);
    if (i < 0) {
        static const std::shared_ptr<Drive> none = CreateStandInDrive(DriveKind::kNone);
        return none;
    }
    return drives_[i];
}

const DriveEntry& DriveTable::Entry(char letter) const {
    const int i = Index(letter);
    return i < 0 ? kNoDrive : entries_[i];
}

// Answers the owner's number, counted from 1, when more than one letter leads to the same drive,
// and 0 when the letter stands alone. With B an alias of A, B gives 1 through its aliasOf, and A
// gives 1 because the scan finds B.
std::uint8_t DriveTable::LogicalMap(char letter) const {
    const int i = Index(letter);
    if (i < 0 || entries_[i].type == DriveEntry::Type::kNone) return 0;
    const int owner = entries_[i].type == DriveEntry::Type::kAlias ? Index(entries_[i].aliasOf) : i;
    bool shared = owner != i;
    for (int j = 0; j < 26 && !shared; ++j) {
        shared = j != i && entries_[j].type == DriveEntry::Type::kAlias &&
                 Index(entries_[j].aliasOf) == owner;
    }
    return shared ? static_cast<std::uint8_t>(owner + 1) : 0;
}

std::vector<char> DriveTable::CdRomLetters() const {
    std::vector<char> letters;
    for (int i = 0; i < 26; ++i) {
        if (entries_[i].type == DriveEntry::Type::kCdRom)
            letters.push_back(static_cast<char>('A' + i));
    }
    return letters;
}

std::optional<DriveTable> DriveTable::Create(const std::array<DriveEntry, 26>& entries,
                                             const std::string& logPath, std::string& error) {
    DriveTable table;
    table.entries_ = entries;
    std::shared_ptr<MediaLog> log;
    // An empty path leaves log null and is no error; a log that cannot be opened stops the load
    // before a drive is created.
    if (!logPath.empty() && !(log = MediaLog::Open(logPath, error))) return std::nullopt;

    // Drives of their own first (flags and faults applied), then the aliases onto them.
    std::array<std::shared_ptr<Drive>, 26> cores;
    // Two passes because an alias may name a later letter: with A an alias of B, cores[1] must
    // exist before A is built. One alias pass is enough, as an alias of an alias is refused.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 26; ++i) {
            const DriveEntry& entry = entries[i];
            const bool alias = entry.type == DriveEntry::Type::kAlias;
            if (alias != (pass == 1)) continue;
            const std::string name = std::string("KOVA_DRIVE_") + static_cast<char>('A' + i);
            std::shared_ptr<Drive> drive;
            if (alias) {
                const int owner = Index(entry.aliasOf);
                if (owner == i || owner < 0 || entries[owner].type == DriveEntry::Type::kAlias ||
                    entries[owner].type == DriveEntry::Type::kNone) {
                    error = name + ": alias:" + entry.aliasOf +
                            " must name another letter that has a drive of its own";
                    return std::nullopt;
                }
                drive = CreateAliasDrive(entry.aliasOf, cores[owner]);
            } else {
                drive = CreateBase(entry);
                if (entry.type != DriveEntry::Type::kNone) {
                    drive = ApplyDriveFlags(std::move(drive), {entry.readOnly, entry.empty,
                                                               entry.cylinders, entry.deviceType});
                }
            }
            // Faults wrap the drive with its flags already on. An owner's rules thus also lie
            // under its aliases, while an alias's rules hold for its own letter only.
            if (!entry.faultsPath.empty()) {
                std::string why;
                auto rules = LoadFaultsFile(entry.faultsPath, why);
                if (!rules) {
                    error = name + ": " + why;
                    return std::nullopt;
                }
                drive = ApplyFaults(std::move(drive), std::move(*rules));
            }
            // cores keeps the drive without its log layer, so an alias gets one for its own letter
            // and does not pass through the owner's. The copy must come before the move below.
            cores[i] = drive;
            table.drives_[i] = ApplyLog(std::move(drive), static_cast<char>('A' + i), log);
        }
    }
    return table;
}

std::array<DriveEntry, 26> DefaultDriveEntries(const HostDrives& host) {
    std::vector<std::string> found;
    for (const char* node : {"/dev/fd0", "/dev/fd1"}) {
        if (host.IsBlockDevice(node)) found.emplace_back(node);
    }
    for (std::string& usb : host.UsbFloppies()) found.push_back(std::move(usb));

    std::array<DriveEntry, 26> entries{};
    entries[2].type = DriveEntry::Type::kFixed;
    int next = 0;
    // Devices fill the letters in the order found, passing over C, the fixed drive: three devices
    // become A, B and D. Those left after Z are dropped.
    for (const std::string& path : found) {
        while (next == 2) ++next;
        if (next >= 26) break;
        entries[next].type = DriveEntry::Type::kDevice;
        entries[next].target = path;
        ++next;
    }
    // A single device sits at A, so B is free to become its second letter; LogicalMap then gives 1
    // for both.
    if (found.size() == 1) {
        entries[1].type = DriveEntry::Type::kAlias;
        entries[1].aliasOf = 'A';
    }
    return entries;
}

Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        // Copied, as a later change to the environment may overwrite what getenv points to. A
        // variable set to nothing gives an empty string, not nullopt.
        return std::string(value);
    };
}

std::optional<DriveTable> LoadDriveTable(const Environment& env, const HostDrives& host,
                                         std::string& error) {
    std::array<DriveEntry, 26> entries{};
    bool any = false;
    for (int i = 0; i < 26; ++i) {
        const std::string name = std::string("KOVA_DRIVE_") + static_cast<char>('A' + i);
        const std::optional<std::string> value = env(name);
        if (!value) continue;
        // A single value turns the host defaults off for the whole table. An empty one counts as
        // set and fails in ParseDriveEntry.
        any = true;
        std::string why;
        std::optional<DriveEntry> entry = ParseDriveEntry(*value, why);
        if (!entry) {
            error = name + ": " + why;
            return std::nullopt;
        }
        entries[i] = std::move(*entry);
    }
    if (!any) entries = DefaultDriveEntries(host);
    const std::optional<std::string> log = env("KOVA_MEDIA_LOG");
    return DriveTable::Create(entries, log.value_or(""), error);
}

}  // namespace media

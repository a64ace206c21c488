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

DriveKind KindOf(DriveSpec::Type type) {
    switch (type) {
        case DriveSpec::Type::kFile:
        case DriveSpec::Type::kDevice: return DriveKind::kDiskette;
        case DriveSpec::Type::kFixed: return DriveKind::kFixed;
        case DriveSpec::Type::kCdRom: return DriveKind::kCdRom;
        case DriveSpec::Type::kTape: return DriveKind::kTape;
        case DriveSpec::Type::kOptical: return DriveKind::kOptical;
        case DriveSpec::Type::kRemote: return DriveKind::kRemote;
        default: return DriveKind::kNone;
    }
}

std::shared_ptr<Drive> CreateBase(const DriveSpec& spec) {
    switch (spec.type) {
        case DriveSpec::Type::kFile: return CreateVirtualDiskette(spec.target, spec.deviceType);
        case DriveSpec::Type::kDevice: return CreateDeviceDrive(spec.target, spec.deviceType);
        default: return CreateStandInDrive(KindOf(spec.type));
    }
}

const DriveSpec kNoDrive{};

}  // namespace

std::shared_ptr<Drive> DriveTable::At(char letter) const {
    const int i = Index(letter);
    if (i < 0) {
        static const std::shared_ptr<Drive> none = CreateStandInDrive(DriveKind::kNone);
        return none;
    }
    return drives_[i];
}

const DriveSpec& DriveTable::Spec(char letter) const {
    const int i = Index(letter);
    return i < 0 ? kNoDrive : specs_[i];
}

std::uint8_t DriveTable::LogicalMap(char letter) const {
    const int i = Index(letter);
    if (i < 0 || specs_[i].type == DriveSpec::Type::kNone) return 0;
    const int owner = specs_[i].type == DriveSpec::Type::kAlias ? Index(specs_[i].aliasOf) : i;
    bool shared = owner != i;
    for (int j = 0; j < 26 && !shared; ++j) {
        shared = j != i && specs_[j].type == DriveSpec::Type::kAlias &&
                 Index(specs_[j].aliasOf) == owner;
    }
    return shared ? static_cast<std::uint8_t>(owner + 1) : 0;
}

std::vector<char> DriveTable::CdRomLetters() const {
    std::vector<char> letters;
    for (int i = 0; i < 26; ++i) {
        if (specs_[i].type == DriveSpec::Type::kCdRom) letters.push_back(static_cast<char>('A' + i));
    }
    return letters;
}

std::optional<DriveTable> DriveTable::Create(const std::array<DriveSpec, 26>& specs,
                                             const std::string& logPath, std::string& error) {
    DriveTable table;
    table.specs_ = specs;
    std::shared_ptr<MediaLog> log;
    if (!logPath.empty() && !(log = MediaLog::Open(logPath, error))) return std::nullopt;

    // Drives of their own first (flags and faults applied), then the aliases onto them.
    std::array<std::shared_ptr<Drive>, 26> cores;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 26; ++i) {
            const DriveSpec& spec = specs[i];
            const bool alias = spec.type == DriveSpec::Type::kAlias;
            if (alias != (pass == 1)) continue;
            const std::string name = std::string("KOVA_DRIVE_") + static_cast<char>('A' + i);
            std::shared_ptr<Drive> drive;
            if (alias) {
                const int owner = Index(spec.aliasOf);
                if (owner == i || owner < 0 || specs[owner].type == DriveSpec::Type::kAlias ||
                    specs[owner].type == DriveSpec::Type::kNone) {
                    error = name + ": alias:" + spec.aliasOf +
                            " must name another letter that has a drive of its own";
                    return std::nullopt;
                }
                drive = CreateAliasDrive(spec.aliasOf, cores[owner]);
            } else {
                drive = CreateBase(spec);
                if (spec.type != DriveSpec::Type::kNone) {
                    drive = ApplyDriveFlags(std::move(drive), {spec.readOnly, spec.empty,
                                                               spec.cylinders, spec.deviceType});
                }
            }
            if (!spec.faultsPath.empty()) {
                std::string why;
                auto rules = LoadFaultsFile(spec.faultsPath, why);
                if (!rules) {
                    error = name + ": " + why;
                    return std::nullopt;
                }
                drive = ApplyFaults(std::move(drive), std::move(*rules));
            }
            cores[i] = drive;
            table.drives_[i] = ApplyLog(std::move(drive), static_cast<char>('A' + i), log);
        }
    }
    return table;
}

std::array<DriveSpec, 26> DefaultDriveSpecs(const HostDrives& host) {
    std::vector<std::string> found;
    for (const char* node : {"/dev/fd0", "/dev/fd1"}) {
        if (host.IsBlockDevice(node)) found.emplace_back(node);
    }
    for (std::string& usb : host.UsbFloppies()) found.push_back(std::move(usb));

    std::array<DriveSpec, 26> specs{};
    specs[2].type = DriveSpec::Type::kFixed;
    int next = 0;
    for (const std::string& path : found) {
        while (next == 2) ++next;
        if (next >= 26) break;
        specs[next].type = DriveSpec::Type::kDevice;
        specs[next].target = path;
        ++next;
    }
    if (found.size() == 1) {
        specs[1].type = DriveSpec::Type::kAlias;
        specs[1].aliasOf = 'A';
    }
    return specs;
}

Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::optional<DriveTable> LoadDriveTable(const Environment& env, const HostDrives& host,
                                         std::string& error) {
    std::array<DriveSpec, 26> specs{};
    bool any = false;
    for (int i = 0; i < 26; ++i) {
        const std::string name = std::string("KOVA_DRIVE_") + static_cast<char>('A' + i);
        const std::optional<std::string> value = env(name);
        if (!value) continue;
        any = true;
        std::string why;
        std::optional<DriveSpec> spec = ParseDriveSpec(*value, why);
        if (!spec) {
            error = name + ": " + why;
            return std::nullopt;
        }
        specs[i] = std::move(*spec);
    }
    if (!any) specs = DefaultDriveSpecs(host);
    const std::optional<std::string> log = env("KOVA_MEDIA_LOG");
    return DriveTable::Create(specs, log.value_or(""), error);
}

}  // namespace media

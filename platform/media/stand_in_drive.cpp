/*
 * Answers for drives that are not diskette drives, and for second letters of a drive that exists.
 * A StandInDrive does no input or output: TraitsFor picks a row of fixed answers by kind at
 * construction, and each method returns a field of that row. An AliasDrive instead forwards its
 * operations to a shared drive and adds only the owner's letter.
 */
#include "platform/media/stand_in_drive.h"

#include "platform/media/forwarding_drive.h"

#include <utility>

namespace media {
namespace {

// TraitsFor fills this by position, so the order of the fields must match its rows; several
// neighbours share the type Code, and the compiler would not notice a swap.
struct StandInTraits {
    bool removable;
    Code open;      // answer of Open and of the device controls that need an open drive
    Code presence;  // current-directory query
    Code transfer;  // read track
    Code write;     // write and format track
    DriveParams params;
};

DriveParams DiskParams(DeviceType type, std::uint16_t attributes) {
    // A large disk's drive parameters: far beyond any diskette's 80 cylinders.
    DriveParams p;
    // The last value is the product of 1024 cylinders, 16 heads and 63 sectors, 1032192, so it
    // must change together with the cylinder count below.
    p.bpb = Bpb{512, 8, 1, 2, 512, 0, 0xF8, 200, 63, 16, 63, 1032192};
    p.cylinders = 1024;
    p.deviceType = type;
    p.attributes = attributes;
    return p;
}

StandInTraits TraitsFor(DriveKind kind) {
    using namespace code;
    switch (kind) {
        case DriveKind::kFixed:
            return {false,         kOk,
                    kOk,           kNotSupported,
                    kNotSupported, DiskParams(DeviceType::kFixed, kAttrNotRemovable)};
        // Opens like the other removable kinds, but refuses writes and formats as write-protected
        // rather than as unsupported.
        case DriveKind::kCdRom:
            return {true,          kOk,           kOk,
                    kNotSupported, kWriteProtect, DiskParams(DeviceType::k1440K, kAttrChangeLine)};
        case DriveKind::kTape:
            return {true,          kOk,           kOk,
                    kNotSupported, kNotSupported, DiskParams(DeviceType::kTape, kAttrChangeLine)};
        case DriveKind::kOptical:
            return {true,          kOk,
                    kOk,           kNotSupported,
                    kNotSupported, DiskParams(DeviceType::kOptical, kAttrChangeLine)};
        case DriveKind::kRemote:
            // No direct access to a network drive; only its directory answers.
            return {false, kNotSupported, kOk, kNotSupported, kNotSupported, {}};
        // A kind without a row here answers every operation that returns a code with
        // kInvalidDrive.
        default:
            return {false, kInvalidDrive, kInvalidDrive, kInvalidDrive, kInvalidDrive, {}};
    }
}

class StandInDrive final : public Drive {
public:
    explicit StandInDrive(DriveKind kind) : kind_(kind), traits_(TraitsFor(kind)) {}

    DriveKind Kind() const override { return kind_; }
    Code Open() override { return traits_.open; }
    // Nothing is held open or locked, so Close, Lock and Unlock repeat the answer of Open and may
    // come in any order.
    Code Close() override { return traits_.open; }
    Code Lock() override { return traits_.open; }
    Code Unlock() override { return traits_.open; }
    Code QueryRemovable(bool& removable) override {
        // On failure `removable` is left as the caller set it.
        if (traits_.open != code::kOk) return traits_.open;
        removable = traits_.removable;
        return code::kOk;
    }
    // Kept apart from the open answer: a remote drive reports kOk here although its Open gives
    // kNotSupported.
    Code QueryPresence() override { return traits_.presence; }
    Code GetDefaultParams(DriveParams& out) override { return Params(out); }
    Code GetMediumParams(DriveParams& out) override { return Params(out); }
    Code SetParams(SetCommand, const DriveParams&) override {
        // The open answer comes first, so an invalid drive stays kInvalidDrive; the kinds that do
        // open refuse new parameters.
        return traits_.open != code::kOk ? traits_.open : code::kNotSupported;
    }
    Code FormatTrack(std::uint16_t, std::uint16_t, std::span<const SectorId>) override {
        return traits_.write;
    }
    Code WriteTrack(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                    std::span<const std::uint8_t>) override {
        return traits_.write;
    }
    Code ReadTrack(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                   std::span<std::uint8_t>) override {
        return traits_.transfer;
    }

private:
    // Default and medium parameters are the same fixed set. `out` is written only on success, so
    // the empty parameters of a remote or invalid drive never reach the caller.
    Code Params(DriveParams& out) const {
        if (traits_.open != code::kOk) return traits_.open;
        out = traits_.params;
        return code::kOk;
    }

    DriveKind kind_;
    StandInTraits traits_;
};

// Opening, locking or writing through the alias acts on the owner's own drive, since both share
// one object.
class AliasDrive final : public ForwardingDrive {
public:
    AliasDrive(char owner, std::shared_ptr<Drive> drive)
        : ForwardingDrive(std::move(drive)), owner_(owner) {}
    std::optional<char> AliasOf() const override { return owner_; }

private:
    char owner_;
};

}  // namespace

std::unique_ptr<Drive> CreateStandInDrive(DriveKind kind) {
    return std::make_unique<StandInDrive>(kind);
}

std::unique_ptr<Drive> CreateAliasDrive(char owner, std::shared_ptr<Drive> drive) {
    return std::make_unique<AliasDrive>(owner, std::move(drive));
}

}  // namespace media

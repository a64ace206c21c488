// A drive letter's drive as the restorers' OS layers see it: plain C++ over Linux, no packets.
//
// platform/os2 and platform/dos translate their device controls onto this interface and their
// packets onto DriveParams. Every operation answers one of the restorers' numeric return codes
// (Code below), so each OS layer hands the number on unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "encoding/bpb.h"

namespace media {

// Return codes, the same numbers on the OS/2 and the DOS side.
using Code = std::uint16_t;
namespace code {
inline constexpr Code kOk = 0;
inline constexpr Code kAccessDenied = 5;  // the device node cannot be opened (permissions)
inline constexpr Code kInvalidHandle = 6;
inline constexpr Code kNotEnoughMemory = 8;
inline constexpr Code kInvalidDrive = 15;  // no drive at this letter
inline constexpr Code kWriteProtect = 19;
inline constexpr Code kNotReady = 21;        // no medium
inline constexpr Code kBadLength = 24;       // buffer shorter than the sectors asked for
inline constexpr Code kSectorNotFound = 27;  // track not in the format asked for, or no such track
inline constexpr Code kReadFault = 30;
inline constexpr Code kGeneralFailure = 31;  // medium without a readable format, other failures
inline constexpr Code kNotSupported = 50;    // operation that this kind of drive does not offer
}  // namespace code

// What a 50 means for the user, in the tool's and the restorers' own lines alike (a USB drive
// that cannot format the image's format, for one).
inline constexpr const char* kNotSupportedText = "not supported by this drive";

// Device type as the drive's get-parameters control reports it.
enum class DeviceType : std::uint8_t {
    k360K = 0,   // 5.25" 48 tpi
    k1200K = 1,  // 5.25" 96 tpi
    k720K = 2,   // 3.5" double density
    k8InchSD = 3,
    k8InchDD = 4,
    kFixed = 5,
    kTape = 6,
    k1440K = 7,  // 3.5" high density (also "other")
    kOptical = 8,
    k2880K = 9,  // 3.5" extra density
};

// BIOS parameter block, field for field, as plain values.
using Bpb = encoding::Bpb;

// The physical layout that reads, writes and formats go by.
struct Geometry {
    std::uint16_t bytesPerSector = 512;
    std::uint16_t sectorsPerTrack = 0;
    std::uint16_t heads = 0;
    std::uint16_t cylinders = 0;
    std::uint32_t TrackBytes() const { return std::uint32_t{bytesPerSector} * sectorsPerTrack; }
    std::uint64_t TotalBytes() const { return std::uint64_t{TrackBytes()} * heads * cylinders; }
    bool operator==(const Geometry&) const = default;
};

// Device attribute bits.
inline constexpr std::uint16_t kAttrNotRemovable = 0x0001;
inline constexpr std::uint16_t kAttrChangeLine = 0x0002;

// What get and set device parameters exchange: BPB, cylinders, device type, attributes.
struct DriveParams {
    Bpb bpb;
    std::uint16_t cylinders = 0;
    DeviceType deviceType = DeviceType::k1440K;
    std::uint16_t attributes = 0;
    Geometry geometry() const {
        return {bpb.bytesPerSector, bpb.sectorsPerTrack, bpb.heads, cylinders};
    }
    bool operator==(const DriveParams&) const = default;
};

// The three commands of set device parameters.
enum class SetCommand : std::uint8_t {
    kFromMedium = 0,      // drop earlier settings: later accesses use the medium's own format
    kReplaceDefault = 1,  // new recommended parameters of the drive (also used to format)
    kReplaceMedium = 2,   // later accesses and formats use these parameters for the medium
};

// One sector id of a track to format.
struct SectorId {
    std::uint8_t cylinder = 0;
    std::uint8_t head = 0;
    std::uint8_t sector = 1;    // sector number, from 1
    std::uint8_t sizeCode = 2;  // 0 = 128, 1 = 256, 2 = 512, 3 = 1024 bytes
};

// What the drive at a letter is. Aliases are Diskette (or whatever their drive is) and tell so
// through AliasOf().
enum class DriveKind : std::uint8_t {
    kDiskette,  // a virtual diskette file or a Linux floppy device
    kFixed,
    kCdRom,
    kTape,
    kOptical,
    kRemote,  // network drive: its file system attachment says remote
    kNone,    // no drive at this letter
};

std::string_view DriveKindName(DriveKind kind);

// One drive. The drive table owns the drives; an alias letter shares its drive object.
// Operations may be called in any order: a drive opens its device on first use. Reads, writes
// and formats address one track; sector numbers count from 1.
class Drive {
public:
    virtual ~Drive() = default;

    virtual DriveKind Kind() const = 0;
    // The letter this drive is a second letter of ('A'..'Z'), or none for a drive of its own.
    virtual std::optional<char> AliasOf() const { return std::nullopt; }

    // Direct access to the drive: open (0; 15 no drive, 5 no access to the device node,
    // 21 device without a medium, 50 no direct access to this kind of drive) and close.
    virtual Code Open() = 0;
    virtual Code Close() = 0;
    // Lock the medium in the drive for this process, and unlock it (0 also when not locked).
    virtual Code Lock() = 0;
    virtual Code Unlock() = 0;
    // removable = true for a removable medium (0), or 15 for no drive.
    virtual Code QueryRemovable(bool& removable) = 0;
    // Current-directory style presence: 0 readable medium, 21 not ready, 27 medium without a
    // readable format, 15 no drive.
    virtual Code QueryPresence() = 0;
    // Whether the diskette in the drive is write-protected, asked without writing (0; 21 no
    // diskette; 50 for drives that cannot tell). The drive list shows it; writers still learn
    // it from the 19 of a write or format.
    virtual Code QueryWriteProtected(bool& writeProtected) {
        writeProtected = false;
        return code::kNotSupported;
    }
    // Why the drive refuses to be used (the 15 or 5 its operations answer), as one line that
    // names the file or device: a file that is no diskette image, a mounted or busy device, a
    // device node this user may not open. Empty while nothing is refused.
    virtual std::string Refusal() { return {}; }

    // The drive's recommended parameters, as a real drive of this kind reports them.
    virtual Code GetDefaultParams(DriveParams& out) = 0;
    // The parameters of the medium in the drive (or those set with kReplaceMedium):
    // 21 no medium, 31 a medium without a readable format. On failure `out` is left as it was.
    virtual Code GetMediumParams(DriveParams& out) = 0;
    virtual Code SetParams(SetCommand command, const DriveParams& params) = 0;

    // Format one track with these sector ids (the sizes of the diskette come from the
    // parameters set before: kReplaceMedium, else the drive's default ones).
    virtual Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                             std::span<const SectorId> sectors) = 0;
    // Write or read `count` sectors of a track from sector `firstSector` on; the buffer holds
    // count x bytes per sector of the parameters now in use.
    virtual Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                            std::uint16_t count, std::span<const std::uint8_t> data) = 0;
    virtual Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                           std::uint16_t count, std::span<std::uint8_t> data) = 0;
};

}  // namespace media

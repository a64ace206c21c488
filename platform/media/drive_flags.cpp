/*
 * Lays a drive entry's flags over an existing drive by wrapping it. Calls go in through the
 * wrapper, which answers some from the flags alone, passes the rest to the inner drive and may
 * change the answer on the way back. With no flag set there is no wrapper, and the caller gets its
 * own drive back.
 */
#include "platform/media/drive_flags.h"

#include "platform/media/forwarding_drive.h"

namespace media {
namespace {

class FlaggedDrive final : public ForwardingDrive {
public:
    FlaggedDrive(std::shared_ptr<Drive> inner, const DriveFlags& flags)
        : ForwardingDrive(std::move(inner)), flags_(flags) {}

    Code QueryPresence() override {
        const Code c = inner().QueryPresence();
        // The empty flag turns the inner answer, even a failure, into 21, but a 15 stays: where
        // there is no drive, none can be empty.
        return flags_.empty && c != code::kInvalidDrive ? code::kNotReady : c;
    }
    Code QueryWriteProtected(bool& writeProtected) override {
        if (flags_.empty) return code::kNotReady;
        if (flags_.readOnly) {
            writeProtected = true;
            return code::kOk;
        }
        return inner().QueryWriteProtected(writeProtected);
    }
    Code GetDefaultParams(DriveParams& out) override {
        // Still answered with the empty flag set, since these parameters belong to the drive and
        // not to its medium.
        return Patch(inner().GetDefaultParams(out), out);
    }
    Code GetMediumParams(DriveParams& out) override {
        if (flags_.empty) return code::kNotReady;
        return Patch(inner().GetMediumParams(out), out);
    }
    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        if (const Code c = Refusal()) return c;
        return inner().FormatTrack(cylinder, head, sectors);
    }
    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        if (const Code c = Refusal()) return c;
        return inner().WriteTrack(cylinder, head, firstSector, count, data);
    }
    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        if (flags_.empty) return code::kNotReady;
        return inner().ReadTrack(cylinder, head, firstSector, count, data);
    }

private:
    // Zero lets the caller go on to the inner drive. Being const, this does not override Drive's
    // Refusal(), which returns a text.
    Code Refusal() const {
        if (flags_.empty) return code::kNotReady;  // no medium comes before write protection
        if (flags_.readOnly) return code::kWriteProtect;
        return code::kOk;
    }
    Code Patch(Code c, DriveParams& out) const {
        // After a failure out holds no answer to patch, and GetMediumParams promises to leave it
        // as it was.
        if (c != code::kOk) return c;
        if (flags_.cylinders) out.cylinders = *flags_.cylinders;
        if (flags_.deviceType) out.deviceType = *flags_.deviceType;
        return c;
    }

    DriveFlags flags_;
};

}  // namespace

std::shared_ptr<Drive> ApplyDriveFlags(std::shared_ptr<Drive> drive, const DriveFlags& flags) {
    if (!flags.readOnly && !flags.empty && !flags.cylinders && !flags.deviceType) return drive;
    return std::make_shared<FlaggedDrive>(std::move(drive), flags);
}

}  // namespace media

// The parameters a diskette drive goes by, as set-device-parameters leaves them: the drive's
// defaults (its recommended ones until replaced) and those set for the medium in it.
#pragma once

#include <optional>

#include "platform/media/drive.h"

namespace media {

class ParamsState {
public:
    // Takes one set-device-parameters command.
    void Set(SetCommand command, const DriveParams& params);

    // The parameters set for the medium, if any: reads, writes and formats go by them.
    const std::optional<DriveParams>& SetMedium() const { return medium_; }

    // The drive's defaults; `recommended` gives the drive's own ones, asked only when no
    // others were set.
    template <typename Recommended>
    DriveParams Defaults(Recommended recommended) const {
        return defaults_ ? *defaults_ : recommended();
    }
    // What a format goes by: the medium's parameters set, else the drive's defaults.
    template <typename Recommended>
    DriveParams ForFormat(Recommended recommended) const {
        return medium_ ? *medium_ : Defaults(recommended);
    }
    // The sector size transfers go by: the one set for the medium, else the medium's own.
    std::uint16_t BytesPerSector(const Geometry& medium) const {
        return medium_ ? medium_->bpb.bytesPerSector : medium.bytesPerSector;
    }

private:
    std::optional<DriveParams> defaults_;
    std::optional<DriveParams> medium_;
};

}  // namespace media

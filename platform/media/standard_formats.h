// The standard diskette formats: their sizes, geometries and the parameters a drive reports
// for them, and the drive kinds (device types) with their recommended format.
#pragma once

#include "platform/media/drive.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace media {

struct StandardFormat {
    std::uint32_t kilobytes;
    Geometry geometry;
    Bpb bpb;
};

std::span<const StandardFormat> StandardFormats();
// The format whose raw image has exactly this many bytes.
const StandardFormat* FormatBySize(std::uint64_t bytes);
const StandardFormat* FormatByGeometry(const Geometry& geometry);
// The name the tool gives a format ("1.44M", "720K", "1232K"), and the format of a name.
std::string_view FormatName(const StandardFormat& format);
const StandardFormat* FormatByName(std::string_view name);

// Parameters that a drive of this device type reports for a medium of this geometry: the
// standard BPB when the geometry is a standard one, else a BPB carrying the geometry alone.
DriveParams ParamsFor(const Geometry& geometry, DeviceType type);
// The recommended parameters of a diskette drive of this device type (its largest format).
DriveParams RecommendedParams(DeviceType type);
// The device type of the drive a medium of this size is usually found in.
DeviceType DriveTypeForSize(std::uint64_t bytes);

}  // namespace media

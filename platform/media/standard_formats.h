// The standard diskette formats: their names, sizes, geometries and the parameters a drive
// reports for them, and the drive kinds (device types) with their recommended format. This
// is the one table of diskette formats: the media backends and the kova tool both use it.
#pragma once

#include "platform/media/drive.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace media {

struct StandardFormat {
    std::string_view name;  // "1.44M": the size as it is named on the diskette's label
    std::string_view form;  // "3.5-inch": the diskettes it is made on
    std::uint32_t kilobytes;
    Geometry geometry;
    Bpb bpb;  // as DOS FORMAT writes it
};

std::span<const StandardFormat> StandardFormats();
// The format whose raw image has exactly this many bytes.
const StandardFormat* FormatBySize(std::uint64_t bytes);
const StandardFormat* FormatByGeometry(const Geometry& geometry);
// The name the tool gives a format ("1.44M", "720K", "1232K").
std::string_view FormatName(const StandardFormat& format);
// The format of this name ("1.44M", "720k"), in any case; nullptr for none.
const StandardFormat* FormatByName(std::string_view name);
// The format's name with the diskettes it is made on: "1.44M 3.5-inch".
std::string KindName(const StandardFormat& format);
// The formats' names in the table's order, for messages: "160K, 180K, ..., 2.88M".
std::string FormatNameList();

// The device type of the drive a diskette of this geometry is made in: 40 cylinders or fewer
// a 5.25-inch 360K drive, then by sectors a track: up to 9 a 720K drive, up to 15 a 1.2M
// drive, up to 18 a 1.44M drive, more a 2.88M drive.
DeviceType DeviceTypeFor(const Geometry& geometry);

// Parameters that a drive of this device type reports for a medium of this geometry: the
// standard BPB when the geometry is a standard one, else a BPB carrying the geometry alone.
DriveParams ParamsFor(const Geometry& geometry, DeviceType type);
// The recommended parameters of a diskette drive of this device type (its largest format).
DriveParams RecommendedParams(DeviceType type);

}  // namespace media

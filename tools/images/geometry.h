// The diskette geometry of a raw image and the DeviceParams block that a real
// drive of that kind reports for it. The formats are those of the media
// layer's one table (platform/media/standard_formats.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/device_params.h"
#include "platform/media/drive.h"

namespace tools {

// The largest diskette image a geometry kova accepts can describe: 255
// cylinders, 2 heads, and the longest track (63 sectors of 1,024 bytes).
inline constexpr uint64_t LargestImageBytes = 255ull * 2 * 63 * 1024;

// Parses "CxHxS" or "CxHxSxB"; nullopt for anything else or values a
// diskette cannot have.
std::optional<media::Geometry> ParseGeometry(const std::string& text);

// Whether a self-restoring file can hold a diskette of this geometry: 1-255
// cylinders, 1-2 heads, 1-63 sectors of 128-4096 bytes (a power of two), at
// most 65535 bytes a track and 65535 sectors in all.
bool HoldableGeometry(const media::Geometry& geometry);

// "80x2x18x512", as --geometry takes it.
std::string GeometryText(const media::Geometry& geometry);

// The geometry of a DeviceParams block.
media::Geometry GeometryOf(const image::DeviceParamsFields& fields);

// Where the geometry of an image came from; kept in the trailer's flags.
enum class GeometrySource : uint8_t {
    BootSector = 0,
    StandardSize = 1,
    CommandLine = 2,
    Archive = 3,  // the track layout an archive file (ImageDisk, TeleDisk...) records
};

struct GeometryChoice {
    image::DeviceParamsFields Fields;
    GeometrySource Source = GeometrySource::BootSector;
    std::string Note;  // why the boot sector was not used, when it was not
};

// Geometry of a raw diskette image: `override` when given (the file-system
// fields still come from a valid boot sector), else the FAT boot sector when
// it is valid and describes this many bytes, else the size of a standard
// format. Throws ToolError(ExitInput) when none applies or the image's size
// does not match the geometry.
GeometryChoice ChooseGeometry(const std::vector<uint8_t>& disk,
                              const std::optional<media::Geometry>& override);

// Why a raw image without --geometry has no geometry ChooseGeometry can give:
// "no FAT boot sector (...), and 1000 bytes is not the size of a standard diskette (...)".
std::string UnknownGeometryReason(const std::vector<uint8_t>& disk);

// The BIOS parameter block of a FAT boot sector (the first 512 bytes of
// `sector0`), with the cylinders it gives, or nullopt and why not when the
// sector holds no plausible diskette one.
std::optional<image::DeviceParamsFields> BootSectorGeometry(std::span<const uint8_t> sector0,
                                                            std::string& why);

// A short name for the diskette kind: "1.44M 3.5-inch", or "80x2x21x512" for
// a format that has no name.
std::string DisketteKindName(const media::Geometry& geometry);
std::string DisketteKindName(const image::DeviceParamsFields& fields);

// What drives attribute field holds for a diskette drive: removable, with a
// change line (bits 1 and 2 set), as the drives of this system report it.
inline constexpr uint16_t DisketteDriveAttributes = 0x0006;

}  // namespace tools

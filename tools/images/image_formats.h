// The diskette image formats kova writes: a raw image, which kova writes
// itself, and the archive formats the linked libdsk writes. One table gives
// each its name (what --format takes), the suffixes that name it on an
// output file, the libdsk driver that writes it, and what it can hold;
// kova convert, kova extract --format, their help and the shell completion
// (through `kova convert --formats`) all read it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/images/geometry.h"

namespace tools {

struct ImageFormat {
    std::string_view Name;                     // "imd"
    std::string_view Title;                    // "ImageDisk", as kova info names it
    std::array<std::string_view, 3> Suffixes;  // "imd"; empty ones unused
    std::string_view Driver;                   // libdsk's; "" for the raw image
    bool MarksBadSectors = false;              // keeps data errors and missing sectors
    // The most sectors a track may have (the CPCEMU DSK track header holds
    // 29 sector IDs); 0 for no limit beyond a diskette's.
    unsigned MostSectorsPerTrack = 0;
    // Only the fixed diskette formats of the QRST header.
    bool FixedFormatsOnly = false;

    bool IsRaw() const { return Driver.empty(); }
};

// Every format, raw first.
std::span<const ImageFormat> ImageFormats();
const ImageFormat& RawImageFormat();

// The format a name or a suffix names ("imd", "IMD", "td0"), in any case.
const ImageFormat* FindImageFormat(std::string_view nameOrSuffix);

// The format the suffix of `path` names ("copy.TD0"), or nullptr.
const ImageFormat* ImageFormatOfPath(const std::string& path);

// "raw, imd, dsk, ...": the names, for messages.
std::string ImageFormatNames();

// Why `format` cannot hold a diskette of `geometry` ("a CPCEMU DSK track
// holds at most 29 sectors, this diskette has 36"), or nullopt when it can.
std::optional<std::string> WhyFormatCannotHold(const ImageFormat& format,
                                               const media::Geometry& geometry);

}  // namespace tools

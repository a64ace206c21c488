// The 42 bytes after the compressed stream. The restorers never read them;
// `kova info` shows them. Layout (integers little-endian):
//
//   offset  width  field
//    0      u8     TrailerVersion, 1
//    1      u8     flags: bit 0 password protected; bits 1-2 where the
//                  geometry came from (0 boot sector, 1 size of a standard
//                  format, 2 --geometry, 3 the tracks of an archive file);
//                  other bits 0
//    2      u32    length of the inflated record stream in bytes
//    6      u32    build time, seconds since 1970-01-01 UTC (SOURCE_DATE_EPOCH
//                  when it is set, for reproducible files)
//   10      u8     DEFLATE level the stream was made with (12)
//   11      31     identification text: 30 ASCII characters and a NUL
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "image/container.h"

namespace tools {

inline constexpr uint8_t TrailerVersion = 1;
inline constexpr std::size_t TrailerNumericBytes = 11;
inline constexpr std::size_t IdentificationLength = 30;
static_assert(TrailerNumericBytes + IdentificationLength + 1 == image::TrailerSize);

inline constexpr uint8_t TrailerProtected = 0x01;

struct Trailer {
    uint8_t Version = TrailerVersion;
    uint8_t Flags = 0;
    uint32_t RecordStreamLength = 0;
    uint32_t BuildTime = 0;
    uint8_t DeflateLevel = 0;
    std::string Identification;  // at most 30 characters

    bool Protected() const { return Flags & TrailerProtected; }
    uint8_t GeometrySource() const { return (Flags >> 1) & 3; }
};

// "kova 0.1.0 self-restoring file", cut or padded with spaces to 30.
std::string IdentificationText();

std::array<uint8_t, image::TrailerSize> PackTrailer(const Trailer& trailer);

// Nullopt when the bytes are not a trailer of a known version (a file made by
// another tool, or none at all).
std::optional<Trailer> UnpackTrailer(const uint8_t* bytes);

}  // namespace tools

// The window restorer as the stub carries it: a 24-byte header (a marker, the
// packed size, the program's size, little-endian u32) before the program's
// bytes in zlib format. The stub unpacks it into memory and runs it; the
// builder's tools find it by its marker to tell what a stub holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace image {

inline constexpr std::size_t WindowProgramMarkerSize = 16;
inline constexpr std::size_t WindowProgramHeaderSize = WindowProgramMarkerSize + 8;
inline constexpr std::size_t WindowProgramPackedField = WindowProgramMarkerSize;
inline constexpr std::size_t WindowProgramSizeField = WindowProgramMarkerSize + 4;

// The marker bytes, built at run time so that a program using this header
// does not itself carry them.
void WindowProgramMarker(uint8_t out[WindowProgramMarkerSize]);

// Fills a header for `packed` bytes of zlib data that unpack to `programSize`.
void WriteWindowProgramHeader(uint8_t out[WindowProgramHeaderSize], uint32_t packed,
                              uint32_t programSize);

struct WindowProgramPart {
    std::size_t Offset = 0;  // of the header in the stub
    uint32_t Packed = 0;     // bytes of zlib data after the header
    uint32_t ProgramSize = 0;
};

// The window program inside a stub's bytes: nothing unless the marker occurs
// exactly once and its data lie inside `size`.
std::optional<WindowProgramPart> FindWindowProgram(const uint8_t* data, std::size_t size);

}  // namespace image

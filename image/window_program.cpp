#include "image/window_program.h"

#include <cstring>

#include "encoding/byte_order.h"

namespace image {

void WindowProgramMarker(uint8_t out[WindowProgramMarkerSize]) {
    // From two halves, as the slot marker: this function never holds the marker whole.
    static const char first[] = "KOVA.WIN";
    static const char second[] = "DOW.ZL\x1a\xe6";
    std::memcpy(out, first, 8);
    std::memcpy(out + 8, second, 8);
}

void WriteWindowProgramHeader(uint8_t out[WindowProgramHeaderSize], uint32_t packed,
                              uint32_t programSize) {
    WindowProgramMarker(out);
    encoding::PutU32(out + WindowProgramPackedField, packed);
    encoding::PutU32(out + WindowProgramSizeField, programSize);
}

std::optional<WindowProgramPart> FindWindowProgram(const uint8_t* data, std::size_t size) {
    uint8_t marker[WindowProgramMarkerSize];
    WindowProgramMarker(marker);
    // memmem, not a byte-by-byte search: kova info and extract look through
    // the whole stub, and the window program makes it megabytes long.
    const auto find = [&](const uint8_t* from) -> const uint8_t* {
        const auto left = static_cast<std::size_t>(data + size - from);
        return static_cast<const uint8_t*>(memmem(from, left, marker, sizeof marker));
    };
    const uint8_t* found = find(data);
    if (!found || static_cast<std::size_t>(data + size - found) < WindowProgramHeaderSize)
        return std::nullopt;
    if (find(found + 1)) return std::nullopt;
    WindowProgramPart part;
    part.Offset = static_cast<std::size_t>(found - data);
    part.Packed = encoding::GetU32(found + WindowProgramPackedField);
    part.ProgramSize = encoding::GetU32(found + WindowProgramSizeField);
    if (part.Packed > size - part.Offset - WindowProgramHeaderSize) return std::nullopt;
    return part;
}

}  // namespace image

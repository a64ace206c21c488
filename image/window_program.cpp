#include "image/window_program.h"

#include <algorithm>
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
    const uint8_t* end = data + size;
    const uint8_t* found = std::search(data, end, marker, marker + WindowProgramMarkerSize);
    if (found == end || static_cast<std::size_t>(end - found) < WindowProgramHeaderSize)
        return std::nullopt;
    if (std::search(found + 1, end, marker, marker + WindowProgramMarkerSize) != end)
        return std::nullopt;
    WindowProgramPart part;
    part.Offset = static_cast<std::size_t>(found - data);
    part.Packed = encoding::GetU32(found + WindowProgramPackedField);
    part.ProgramSize = encoding::GetU32(found + WindowProgramSizeField);
    if (part.Packed > size - part.Offset - WindowProgramHeaderSize) return std::nullopt;
    return part;
}

}  // namespace image

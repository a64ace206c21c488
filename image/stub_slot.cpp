/*
 * Finds the constants slot in a stub's bytes by its marker and stores the two offsets behind it,
 * leaving the marker and the identity table as they are.
 */
#include "image/stub_slot.h"

#include <algorithm>
#include <cstring>

#include "encoding/byte_order.h"

namespace image {

void SlotMarker(uint8_t out[SlotMarkerSize]) {
    // Assembled from two halves so that this function's own bytes never form
    // the marker a builder searches for.
    static const char first[] = "KOVA.SL";
    static const char second[] = "OT.3.05\x1a\xe5";
    std::memcpy(out, first, 7);
    std::memcpy(out + 7, second, 9);
}

long FindSlot(const uint8_t* data, std::size_t size) {
    uint8_t marker[SlotMarkerSize];
    SlotMarker(marker);
    const uint8_t* end = data + size;
    const uint8_t* found = std::search(data, end, marker, marker + SlotMarkerSize);
    // A slot needs 280 bytes (16 + 8 + 256) from its marker on; one cut short is refused.
    if (found == end || end - found < static_cast<long>(SlotSize)) return -1;
    if (std::search(found + 1, end, marker, marker + SlotMarkerSize) != end) return -1;
    return found - data;
}

uint32_t ImageOffsetFor(std::size_t stubSize) {
    // Rounds up: 1000 gives 1511 / 512 = 2, so 1024, and 1024 stays 1024.
    return static_cast<uint32_t>((stubSize + 511) / 512 * 512);
}

void WriteSlot(uint8_t* slot, uint32_t imageOffset, uint32_t baseOffset) {
    encoding::PutU32(slot + SlotImageOffsetField, imageOffset);
    encoding::PutU32(slot + SlotBaseOffsetField, baseOffset);
}

}  // namespace image

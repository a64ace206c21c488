#include "stub/slot.h"

#include <cstddef>

#include "encoding/byte_order.h"
#include "image/stub_slot.h"

namespace stub {
namespace {

struct SlotBytes {
    uint8_t b[image::SlotSize];
};

// Marker, ImageOffset (filled after linking), base offset, and every byte
// value once, so that the file's first bytes always hold all 256 values the
// password derivation needs.
constexpr SlotBytes InitialSlot() {
    SlotBytes s{};
    constexpr uint8_t marker[image::SlotMarkerSize] = {'K', 'O', 'V', 'A', '.', 'S', 'L',  'O',
                                                       'T', '.', '3', '.', '0', '5', 0x1a, 0xe5};
    for (std::size_t i = 0; i < image::SlotMarkerSize; ++i) s.b[i] = marker[i];
    const uint32_t base = image::DefaultPasswordBaseOffset;
    for (int i = 0; i < 4; ++i)
        s.b[image::SlotBaseOffsetField + i] = static_cast<uint8_t>(base >> (8 * i));
    for (int v = 0; v < 256; ++v) s.b[image::SlotIdentityTable + v] = static_cast<uint8_t>(v);
    return s;
}

// volatile: the values are written into the file after linking, so the
// compiler must read them rather than fold the initial ones.
alignas(16) const volatile SlotBytes Slot = InitialSlot();

uint32_t ReadField(std::size_t offset) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = Slot.b[offset + i];
    return encoding::GetU32(bytes);
}

}  // namespace

uint32_t SlotImageOffset() { return ReadField(image::SlotImageOffsetField); }
uint32_t SlotPasswordBaseOffset() { return ReadField(image::SlotBaseOffsetField); }

}  // namespace stub

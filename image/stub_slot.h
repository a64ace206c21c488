// The slot in the stub's initialised data that carries the self-restoring
// file's constants. The builder finds it by its marker and writes it again in
// every copy of the stub it embeds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

inline constexpr std::size_t SlotMarkerSize = 16;
// The marker's bytes are spelled out where the slot is defined only, so the
// marker occurs once in a stub file.
inline constexpr std::size_t SlotSize = SlotMarkerSize + 8 + 256;

// The password base offset of this build; the builder and the restorers must
// agree, so it lives in the slot as well.
inline constexpr uint32_t DefaultPasswordBaseOffset = 0x400;

// Offsets of the fields inside the slot (little-endian u32).
inline constexpr std::size_t SlotImageOffsetField = SlotMarkerSize;
inline constexpr std::size_t SlotBaseOffsetField = SlotMarkerSize + 4;
inline constexpr std::size_t SlotIdentityTable = SlotMarkerSize + 8;

// The marker bytes, for the builder's search. Built from two halves at run
// time, so that a program using this header does not itself carry the marker.
void SlotMarker(uint8_t out[SlotMarkerSize]);

// Offset of the slot in a stub's bytes, or -1 unless the marker occurs
// exactly once.
long FindSlot(const uint8_t* data, std::size_t size);

// ImageOffset for a stub of `stubSize` bytes: the first multiple of 512 at or
// after its end.
uint32_t ImageOffsetFor(std::size_t stubSize);

// Writes the two constants into the slot found at `slot`.
void WriteSlot(uint8_t* slot, uint32_t imageOffset, uint32_t baseOffset);

}  // namespace image

// The ways the image checksum is computed; all give the same values. The
// core picks the fastest the processor offers, once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

// Continues the CRC from `crc` over `size` bytes.
using ChecksumKernel = uint16_t (*)(uint16_t crc, const uint8_t* p, std::size_t size);

// One table lookup a byte: the reference the others are tested against.
uint16_t TableChecksum(uint16_t crc, const uint8_t* p, std::size_t size);

// Eight bytes at a time through eight tables; any processor.
uint16_t SlicedChecksum(uint16_t crc, const uint8_t* p, std::size_t size);

// Carry-less multiplication folding, 64 bytes a step; nullptr when the
// processor (or this build's target) has no carry-less multiply.
ChecksumKernel FoldingChecksum();

// The same on 512-bit registers, 256 bytes a step; nullptr without them.
ChecksumKernel WideFoldingChecksum();

}  // namespace image

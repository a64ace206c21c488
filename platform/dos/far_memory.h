// Far addresses for the buffers a program hands to DOS. The program lends a
// buffer and gets a segment:offset address for it (the segment names the
// buffer, the offset counts from its start); the services turn an address and
// a length back into the bytes, refusing any range outside the lent buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Segment in the high word, offset in the low word, as a far pointer is
// stored in a packet.
using FarAddress = uint32_t;

inline uint16_t SegmentOf(FarAddress a) { return static_cast<uint16_t>(a >> 16); }
inline uint16_t OffsetOf(FarAddress a) { return static_cast<uint16_t>(a); }
inline FarAddress MakeFar(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 16) | offset;
}

// Lends `size` bytes at `buffer` (at most 65,535 are addressable); lending
// the same buffer again gives the same segment.
FarAddress LendBuffer(void* buffer, std::size_t size);
// Forgets a buffer that is about to be freed.
void ReturnBuffer(void* buffer);

// The bytes of [address, address + length), or null when the range is not
// inside one lent buffer.
uint8_t* FarBytes(FarAddress address, std::size_t length);
// A NUL-terminated string at the address, or null when no NUL lies inside
// the lent buffer.
const char* FarString(FarAddress address);

}  // namespace dos

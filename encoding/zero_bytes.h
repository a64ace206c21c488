// Whether a block holds nothing but zero bytes, as the empty sectors of a
// diskette do: the checksum and the image writer both pass over such blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace encoding {

// The block compared with itself one byte on: the C library's memcmp is the
// fastest scan to hand.
inline bool AllZero(const std::uint8_t* p, std::size_t size) {
    return size == 0 || (p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0);
}

}  // namespace encoding

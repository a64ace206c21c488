// Bytes for the media tests that differ from track to track and from sector
// to sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::testing {

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

}  // namespace media::testing

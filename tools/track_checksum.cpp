/*
 * Computes a CRC-16 from tables built at compile time, eight bytes per step and then singly for
 * the rest. Passing a result back in as crc continues the checksum over the next piece.
 */
#include "tools/track_checksum.h"

namespace tools {
namespace {

constexpr uint16_t Polynomial = 0xA097;

// Slice k holds the CRC of byte value v followed by k zero bytes.
struct Slices {
    uint16_t t[8][256];
    constexpr Slices() : t{} {
        for (unsigned v = 0; v < 256; ++v) {
            uint16_t r = static_cast<uint16_t>(v << 8);
            for (int bit = 0; bit < 8; ++bit)
                r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ Polynomial : r << 1);
            // For v = 1 the bit reaches the top after seven shifts, and the eighth leaves 0xA097.
            t[0][v] = r;
        }
        for (int k = 1; k < 8; ++k)
            for (unsigned v = 0; v < 256; ++v)
                t[k][v] = static_cast<uint16_t>((t[k - 1][v] << 8) ^ t[0][t[k - 1][v] >> 8]);
    }
};
constexpr Slices Table;

}  // namespace

uint16_t FastChecksum(const uint8_t* p, std::size_t size, uint16_t crc) {
    const auto& t = Table.t;
    while (size >= 8) {
        // The 16-bit crc overlaps only the first two bytes; p[0] uses t[7] because seven bytes
        // follow it.
        crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^
                                    t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                                    t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        size -= 8;
    }
    while (size-- > 0) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *p++]);
    return crc;
}

}  // namespace tools

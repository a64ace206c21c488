#include "image/checksum.h"

#include "encoding/zero_bytes.h"
#include "image/checksum_kernels.h"

namespace image {

uint16_t ChecksumTable[256];
uint16_t RunningChecksum = 0;
uint16_t ComputedChecksum = 0;

namespace {

constexpr uint16_t Polynomial = 0xA097;

// Entry n: r = 0, v = n; eight times, shift r left and XOR the polynomial
// when the top bits of r and v differ, then shift v.
constexpr uint16_t TableEntry(unsigned n) {
    uint16_t r = 0;
    uint8_t v = static_cast<uint8_t>(n);
    for (int bit = 0; bit < 8; ++bit) {
        const bool differ = ((r >> 15) & 1) != ((v >> 7) & 1);
        r = static_cast<uint16_t>(r << 1);
        if (differ) r ^= Polynomial;
        v = static_cast<uint8_t>(v << 1);
    }
    return r;
}

// Slice 0 is the table; slice k holds the CRC of byte value v followed by k
// zero bytes, so eight bytes cost eight lookups and no shifts in between.
// The results are those of the byte-at-a-time update.
struct Slices {
    uint16_t t[8][256];
    constexpr Slices() : t{} {
        for (unsigned v = 0; v < 256; ++v) t[0][v] = TableEntry(v);
        for (int k = 1; k < 8; ++k)
            for (unsigned v = 0; v < 256; ++v)
                t[k][v] = static_cast<uint16_t>((t[k - 1][v] << 8) ^ t[0][t[k - 1][v] >> 8]);
    }
};
constexpr Slices Table;

ChecksumKernel FastestKernel() {
    static const ChecksumKernel kernel = [] {
        if (const ChecksumKernel wide = WideFoldingChecksum()) return wide;
        if (const ChecksumKernel folding = FoldingChecksum()) return folding;
        return &SlicedChecksum;
    }();
    return kernel;
}

// a * b modulo the polynomial, both of degree below 16.
constexpr uint16_t ProductModulo(uint16_t a, uint16_t b) {
    uint32_t r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x10000 | Polynomial;
        if ((b >> bit) & 1) r ^= a;
    }
    return static_cast<uint16_t>(r);
}

// Entry k: x^(8 * 2^k), what 2^k zero bytes multiply the register by.
struct ZeroRunPowers {
    uint16_t p[64];
    constexpr ZeroRunPowers() : p{} {
        p[0] = 0x100;  // x^8
        for (int k = 1; k < 64; ++k) p[k] = ProductModulo(p[k - 1], p[k - 1]);
    }
};
constexpr ZeroRunPowers ZeroPowers;

// Continues the CRC over a block: the chosen kernel, or for a block of zeros
// (most of an empty diskette) the shortcut that skips reading it twice.
uint16_t Continue(uint16_t crc, const uint8_t* p, std::size_t size) {
    constexpr std::size_t ShortestShortcut = 256;
    if (size >= ShortestShortcut && encoding::AllZero(p, size)) return ChecksumOverZeros(crc, size);
    return FastestKernel()(crc, p, size);
}

}  // namespace

uint16_t ChecksumOverZeros(uint16_t crc, uint64_t count) {
    // Each zero byte multiplies the register by x^8: together, by x^(8 count),
    // the product of the table's powers for the bits of count (two for a track
    // of 9216 bytes: an empty diskette costs a few products a track).
    for (int k = 0; count != 0; ++k, count >>= 1)
        if (count & 1) crc = ProductModulo(crc, ZeroPowers.p[k]);
    return crc;
}

uint16_t TableChecksum(uint16_t crc, const uint8_t* p, std::size_t size) {
    while (size-- > 0) crc = static_cast<uint16_t>((crc << 8) ^ Table.t[0][(crc >> 8) ^ *p++]);
    return crc;
}

uint16_t SlicedChecksum(uint16_t crc, const uint8_t* p, std::size_t size) {
    const auto& t = Table.t;
    while (size >= 8) {
        crc =
            static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                  t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        size -= 8;
    }
    return TableChecksum(crc, p, size);
}

void ResetChecksum() {
    for (unsigned n = 0; n < 256; ++n) ChecksumTable[n] = Table.t[0][n];
    RunningChecksum = 0;
}

void UpdateChecksum(const void* block, uint32_t count) {
    RunningChecksum = Continue(RunningChecksum, static_cast<const uint8_t*>(block), count);
}

uint16_t ChecksumOf(const void* block, std::size_t count, uint16_t crc) {
    return Continue(crc, static_cast<const uint8_t*>(block), count);
}

}  // namespace image

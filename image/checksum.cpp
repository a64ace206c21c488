#include "image/checksum.h"

namespace image {

uint16_t ChecksumTable[256];
uint16_t RunningChecksum = 0;
uint16_t ComputedChecksum = 0;

namespace {

constexpr uint16_t Polynomial = 0xA097;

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

struct Table {
    uint16_t entry[256];
    constexpr Table() : entry{} {
        for (unsigned n = 0; n < 256; ++n) entry[n] = TableEntry(n);
    }
};
constexpr Table Crc16Table;

uint16_t Update(uint16_t crc, const uint8_t* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ Crc16Table.entry[(crc >> 8) ^ p[i]]);
    return crc;
}

}  // namespace

void ResetChecksum() {
    for (unsigned n = 0; n < 256; ++n) ChecksumTable[n] = Crc16Table.entry[n];
    RunningChecksum = 0;
}

void UpdateChecksum(const void* block, uint32_t count) {
    RunningChecksum = Update(RunningChecksum, static_cast<const uint8_t*>(block), count);
}

uint16_t ChecksumOf(const void* block, std::size_t count, uint16_t crc) {
    return Update(crc, static_cast<const uint8_t*>(block), count);
}

}  // namespace image

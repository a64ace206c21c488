#include "image/checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint16_t Crc(const std::string& s) {
    image::ResetChecksum();
    image::UpdateChecksum(s.data(), static_cast<uint32_t>(s.size()));
    return image::RunningChecksum;
}

// The byte-halves form of the update, with the table kept byte-swapped.
uint16_t CrcOnByteHalves(const std::string& s) {
    image::ResetChecksum();
    uint8_t swapped[256][2];
    for (int n = 0; n < 256; ++n) {
        swapped[n][0] = static_cast<uint8_t>(image::ChecksumTable[n] >> 8);
        swapped[n][1] = static_cast<uint8_t>(image::ChecksumTable[n]);
    }
    uint8_t hi = 0, lo = 0;
    for (unsigned char x : s) {
        hi ^= x;
        const uint16_t t = static_cast<uint16_t>(swapped[hi][0] << 8 | swapped[hi][1]);
        hi = static_cast<uint8_t>((t >> 8) ^ lo);
        lo = static_cast<uint8_t>(t & 0xFF);
    }
    return static_cast<uint16_t>(hi << 8 | lo);
}

TEST(Checksum, CatalogueValuesAndTable) {
    EXPECT_EQ(Crc("123456789"), 0x0FB3);
    EXPECT_EQ(Crc("abc"), 0x8089);
    EXPECT_EQ(Crc(std::string(9216, '\0')), 0x0000);
    EXPECT_EQ(image::ChecksumTable[0], 0x0000);
    EXPECT_EQ(image::ChecksumTable[1], 0xA097);
    EXPECT_EQ(image::ChecksumTable[2], 0xE1B9);
    EXPECT_EQ(image::ChecksumTable[3], 0x412E);
}

TEST(Checksum, ByteHalvesAndPiecewiseUpdatesAgree) {
    std::string data;
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7 + i / 13));
    const uint16_t whole = Crc(data);
    EXPECT_EQ(CrcOnByteHalves(data), whole);
    image::ResetChecksum();
    image::UpdateChecksum(data.data(), 1234);
    image::UpdateChecksum(data.data() + 1234, static_cast<uint32_t>(data.size() - 1234));
    EXPECT_EQ(image::RunningChecksum, whole);
    EXPECT_EQ(image::ChecksumOf(data.data(), data.size()), whole);
}

}  // namespace

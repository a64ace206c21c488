/*
 * Checks a 16-bit table-driven CRC against fixed values, against a second form of the same update,
 * and against itself when the data come in pieces. ResetChecksum and UpdateChecksum work on a
 * running global, while ChecksumOf and the kernels take a starting CRC and return the result. The
 * one-table update, TableChecksum, is the yardstick for the shortcut over zeros and for the
 * kernels.
 */
#include "image/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/checksum_kernels.h"

namespace {

// The running value is global, so without the reset the result would continue from whatever was
// summed before.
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
        // The high byte comes first in memory, whatever the processor's own byte order.
        swapped[n][0] = static_cast<uint8_t>(image::ChecksumTable[n] >> 8);
        swapped[n][1] = static_cast<uint8_t>(image::ChecksumTable[n]);
    }
    uint8_t hi = 0, lo = 0;
    // Each round is crc = (crc << 8) ^ table[(crc >> 8) ^ x], with hi and lo as the halves of crc.
    // From 0, a byte of 1 picks 0xA097, leaving hi 0xA0 and lo 0x97.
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
    // Zeros leave a CRC of 0 unchanged, because entry 0 of the table is 0.
    EXPECT_EQ(Crc(std::string(9216, '\0')), 0x0000);
    EXPECT_EQ(image::ChecksumTable[0], 0x0000);
    EXPECT_EQ(image::ChecksumTable[1], 0xA097);
    EXPECT_EQ(image::ChecksumTable[2], 0xE1B9);
    EXPECT_EQ(image::ChecksumTable[3], 0x412E);
}

TEST(Checksum, ByteHalvesAndPiecewiseUpdatesAgree) {
    std::string data;
    // The i / 13 term keeps the pattern from repeating every 256 bytes.
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7 + i / 13));
    const uint16_t whole = Crc(data);
    EXPECT_EQ(CrcOnByteHalves(data), whole);
    image::ResetChecksum();
    image::UpdateChecksum(data.data(), 1234);
    // No reset in between: this call carries on from the CRC of the first 1234 bytes.
    image::UpdateChecksum(data.data() + 1234, static_cast<uint32_t>(data.size() - 1234));
    EXPECT_EQ(image::RunningChecksum, whole);
    EXPECT_EQ(image::ChecksumOf(data.data(), data.size()), whole);
}

// Blocks of zeros take a shortcut: every length to 4 KB, the track sizes and
// runs longer than any track, from random CRCs, and blocks that are zeros but
// for one byte.
TEST(Checksum, BlocksOfZerosAgreeWithTheTable) {
    // The fixed seed makes a failing length fail again on the next run.
    std::mt19937 random(99);
    std::vector<uint8_t> zeros((std::size_t{1} << 20) + 17, 0);
    std::vector<std::size_t> lengths{9216, 18432, 65535, 65536 + 3, zeros.size()};
    for (std::size_t n = 0; n <= 4096; ++n) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        // A start of 0 would stay 0 over zeros of any length and hide a wrong count, so the start
        // has to vary.
        const auto start = static_cast<uint16_t>(random());
        const uint16_t expected = image::TableChecksum(start, zeros.data(), n);
        ASSERT_EQ(image::ChecksumOverZeros(start, n), expected) << "length " << n;
        ASSERT_EQ(image::ChecksumOf(zeros.data(), n, start), expected) << "length " << n;
    }
    // The first two bytes, the last of the first half and the last of the block: a test for zeros
    // that overlooked one of them would wrongly take the shortcut.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{4607}, std::size_t{9215}}) {
        std::vector<uint8_t> block(9216, 0);
        block[at] = 0x5A;
        EXPECT_EQ(image::ChecksumOf(block.data(), block.size(), 0x1234),
                  image::TableChecksum(0x1234, block.data(), block.size()))
            << "non-zero byte at " << at;
    }
}

struct NamedKernel {
    const char* Name;
    image::ChecksumKernel Kernel;
    std::size_t Alignments = 16;  // offsets from a boundary of the kernel's widest load
};

class ChecksumKernels : public testing::TestWithParam<NamedKernel> {};

// Every length from 0 to 4 KB at every offset from a boundary of the kernel's
// widest load, each continuing from a random CRC, against the one-table update
// computed byte by byte alongside.
TEST_P(ChecksumKernels, AgreeWithTheTableAtEveryLengthAndAlignment) {
    const image::ChecksumKernel kernel = GetParam().Kernel;
    // The kernel is null where the processor lacks the instructions for it.
    if (!kernel) GTEST_SKIP() << "this processor has no " << GetParam().Name << " kernel";
    constexpr std::size_t MaxLength = 4096;
    const std::size_t alignments = GetParam().Alignments;
    std::mt19937 random(1234);
    // The array starts on a 64-byte boundary, so offset is the distance from one. The highest
    // offset, 63, plus 4096 bytes ends at 4159 of 4160.
    alignas(64) static uint8_t buffer[MaxLength + 64];
    for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
    for (std::size_t offset = 0; offset < alignments; ++offset) {
        const uint8_t* data = buffer + offset;
        const auto start = static_cast<uint16_t>(random());
        uint16_t expected = start;
        for (std::size_t length = 0; length <= MaxLength; ++length) {
            // On entry to each round expected is the table's CRC of the first length bytes. Adding
            // one byte after the check keeps it so, without summing the whole prefix again for
            // each length.
            ASSERT_EQ(kernel(start, data, length), expected)
                << "length " << length << ", offset " << offset;
            expected = image::TableChecksum(expected, data + length, 1);
        }
    }
    EXPECT_EQ(kernel(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0x0FB3);
}

INSTANTIATE_TEST_SUITE_P(
    All, ChecksumKernels,
    testing::Values(NamedKernel{"sliced", &image::SlicedChecksum},
                    NamedKernel{"folding", image::FoldingChecksum()},
                    NamedKernel{"wide_folding", image::WideFoldingChecksum(), 64},
                    NamedKernel{"chosen",
                                [](uint16_t crc, const uint8_t* p, std::size_t n) {
                                    // The kernels take the CRC first and ChecksumOf takes it last,
                                    // so the arguments are reordered here.
                                    return image::ChecksumOf(p, n, crc);
                                },
                                64}),
    [](const testing::TestParamInfo<NamedKernel>& info) { return std::string(info.param.Name); });

}  // namespace

#include "encoding/bpb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// A 1.44 MB diskette's block as a boot sector carries it, from offset 11.
constexpr std::array<std::uint8_t, encoding::kBpbSize> k1440K = {
    0x00, 0x02,              // 512 bytes per sector
    0x01,                    // 1 sector per cluster
    0x01, 0x00,              // 1 reserved sector
    0x02,                    // 2 FATs
    0xE0, 0x00,              // 224 root entries
    0x40, 0x0B,              // 2880 sectors
    0xF0,                    // media descriptor
    0x09, 0x00,              // 9 sectors per FAT
    0x12, 0x00,              // 18 sectors per track
    0x02, 0x00,              // 2 heads
    0x01, 0x02, 0x03, 0x04,  // hidden sectors
    0x05, 0x06, 0x07, 0x08,  // large total sectors
};

TEST(Bpb, ReadsEveryFieldAtItsOffsetAndWritesTheSameBytes) {
    const encoding::Bpb bpb = encoding::ReadBpb(k1440K.data());
    EXPECT_EQ(bpb.bytesPerSector, 512);
    EXPECT_EQ(bpb.sectorsPerCluster, 1);
    EXPECT_EQ(bpb.reservedSectors, 1);
    EXPECT_EQ(bpb.fatCount, 2);
    EXPECT_EQ(bpb.rootEntries, 224);
    EXPECT_EQ(bpb.totalSectors, 2880);
    EXPECT_EQ(bpb.mediaDescriptor, 0xF0);
    EXPECT_EQ(bpb.sectorsPerFat, 9);
    EXPECT_EQ(bpb.sectorsPerTrack, 18);
    EXPECT_EQ(bpb.heads, 2);
    EXPECT_EQ(bpb.hiddenSectors, 0x04030201u);
    EXPECT_EQ(bpb.largeTotalSectors, 0x08070605u);

    // Writing touches the fields only: the reserved bytes after them stay.
    std::array<std::uint8_t, encoding::kBpbAreaSize> out;
    out.fill(0xAA);
    encoding::WriteBpb(out.data(), bpb);
    for (std::size_t i = 0; i < encoding::kBpbSize; ++i) EXPECT_EQ(out[i], k1440K[i]) << i;
    for (std::size_t i = encoding::kBpbSize; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << i;
}

}  // namespace

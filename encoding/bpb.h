// The BIOS parameter block as the image's device-parameter block, the DOS
// device-parameter packet and the OS/2 one all lay it out: 25 bytes of fields,
// then 6 reserved bytes, 31 in all, fields little-endian at odd offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace encoding {

inline constexpr std::size_t kBpbSize = 25;
inline constexpr std::size_t kBpbReservedSize = 6;
inline constexpr std::size_t kBpbAreaSize = kBpbSize + kBpbReservedSize;

// Field offsets inside the block.
namespace bpb {
inline constexpr std::size_t kBytesPerSector = 0;      // u16
inline constexpr std::size_t kSectorsPerCluster = 2;   // u8
inline constexpr std::size_t kReservedSectors = 3;     // u16
inline constexpr std::size_t kFatCount = 5;            // u8
inline constexpr std::size_t kRootEntries = 6;         // u16
inline constexpr std::size_t kTotalSectors = 8;        // u16
inline constexpr std::size_t kMediaDescriptor = 10;    // u8
inline constexpr std::size_t kSectorsPerFat = 11;      // u16
inline constexpr std::size_t kSectorsPerTrack = 13;    // u16
inline constexpr std::size_t kHeads = 15;              // u16
inline constexpr std::size_t kHiddenSectors = 17;      // u32
inline constexpr std::size_t kLargeTotalSectors = 21;  // u32
}  // namespace bpb

struct Bpb {
    std::uint16_t bytesPerSector = 512;
    std::uint8_t sectorsPerCluster = 0;
    std::uint16_t reservedSectors = 0;
    std::uint8_t fatCount = 0;
    std::uint16_t rootEntries = 0;
    std::uint16_t totalSectors = 0;
    std::uint8_t mediaDescriptor = 0;
    std::uint16_t sectorsPerFat = 0;
    std::uint16_t sectorsPerTrack = 0;
    std::uint16_t heads = 0;
    std::uint32_t hiddenSectors = 0;
    std::uint32_t largeTotalSectors = 0;
    bool operator==(const Bpb&) const = default;
};

// Reads and writes the kBpbSize bytes of fields; the reserved bytes after
// them are the caller's.
Bpb ReadBpb(const std::uint8_t* block);
void WriteBpb(std::uint8_t* block, const Bpb& fields);

}  // namespace encoding

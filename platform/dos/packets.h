// The data packets of the generic device control for block devices
// (interrupt 21h, function 440Dh, category 08h), byte-packed as DOS lays them
// out. Fields are read and written through encoding/byte_order.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoding/bpb.h"
#include "platform/dos/far_memory.h"

namespace dos {

// DEVICEPARAMS: get (minor 60h) and set (minor 40h) device parameters.
inline constexpr std::size_t BpbSize = encoding::kBpbSize;
inline constexpr std::size_t MaxLayoutEntries = 64;
inline constexpr std::size_t LayoutEntrySize = 4;
inline constexpr std::size_t DEVICEPARAMS_SIZE = 40 + MaxLayoutEntries * LayoutEntrySize;

struct DEVICEPARAMS {
    uint8_t Bytes[DEVICEPARAMS_SIZE] = {};
};
static_assert(sizeof(DEVICEPARAMS) == 296);

namespace dpp {
inline constexpr std::size_t SpecialFunctions = 0;  // u8
inline constexpr std::size_t DeviceType = 1;        // u8
inline constexpr std::size_t DeviceAttributes = 2;  // u16
inline constexpr std::size_t Cylinders = 4;         // u16
inline constexpr std::size_t MediaType = 6;         // u8
inline constexpr std::size_t Bpb = 7;               // 25 bytes
inline constexpr std::size_t BpbReserved = 32;      // 6 bytes
static_assert(Bpb + encoding::kBpbSize == BpbReserved);
inline constexpr std::size_t LayoutCount = 38;  // u16
inline constexpr std::size_t Layout = 40;       // per entry: u16 number, u16 size

}  // namespace dpp

// Special-function bits of get and set device parameters.
inline constexpr uint8_t SpecialCurrentMedium = 0x01;  // get: the medium; set: the medium's BPB
inline constexpr uint8_t SpecialLayoutOnly = 0x02;     // set: only the track layout
inline constexpr uint8_t SpecialSameSizeSectors = 0x04;

// RWBLOCK: read (minor 61h) and write (minor 41h) track.
inline constexpr std::size_t RWBLOCK_SIZE = 13;
struct RWBLOCK {
    uint8_t Bytes[RWBLOCK_SIZE] = {};
};
static_assert(sizeof(RWBLOCK) == 13);

// FVBLOCK: format and verify track (minor 42h).
inline constexpr std::size_t FVBLOCK_SIZE = 5;
struct FVBLOCK {
    uint8_t Bytes[FVBLOCK_SIZE] = {};
};
static_assert(sizeof(FVBLOCK) == 5);

struct RwBlockFields {
    uint8_t SpecialFunctions = 0;
    uint16_t Head = 0;
    uint16_t Cylinder = 0;
    uint16_t FirstSector = 0;  // index into the drive's track layout
    uint16_t SectorCount = 0;
    FarAddress Buffer = 0;
};

struct FvBlockFields {
    uint8_t SpecialFunctions = 0;  // 0: format and verify
    uint16_t Head = 0;
    uint16_t Cylinder = 0;
};

RWBLOCK MakeRwBlock(const RwBlockFields& fields);
RwBlockFields ReadRwBlock(const RWBLOCK& packet);
FVBLOCK MakeFvBlock(const FvBlockFields& fields);
FvBlockFields ReadFvBlock(const FVBLOCK& packet);

// One entry of the track layout of a DEVICEPARAMS packet.
struct LayoutEntry {
    uint16_t SectorNumber = 0;
    uint16_t SectorSize = 0;
};
LayoutEntry ReadLayoutEntry(const DEVICEPARAMS& packet, std::size_t k);
void WriteLayoutEntry(DEVICEPARAMS& packet, std::size_t k, LayoutEntry entry);

// Minor codes of category 08h.
inline constexpr uint8_t IoctlCategoryDisk = 0x08;
inline constexpr uint8_t MinorSetDeviceParams = 0x40;
inline constexpr uint8_t MinorWriteTrack = 0x41;
inline constexpr uint8_t MinorFormatTrack = 0x42;
inline constexpr uint8_t MinorGetDeviceParams = 0x60;
inline constexpr uint8_t MinorReadTrack = 0x61;

}  // namespace dos

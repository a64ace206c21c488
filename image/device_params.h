// The 36-byte diskette device-parameter block that heads the image and is also
// the data packet of the drive's get/set device-parameter controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoding/bpb.h"

namespace image {

inline constexpr std::size_t DeviceParamsSize = 36;

// Byte-packed as the drive controls exchange it; fields sit at odd offsets.
struct DeviceParams {
    uint8_t Bytes[DeviceParamsSize] = {};
};
static_assert(sizeof(DeviceParams) == DeviceParamsSize);

// Offsets of the drive's own fields, after the BIOS parameter block (whose
// fields are at the offsets of encoding/bpb.h).
namespace dp {
inline constexpr std::size_t Cylinders = encoding::kBpbAreaSize;  // u16
inline constexpr std::size_t DeviceType = Cylinders + 2;          // u8
inline constexpr std::size_t DeviceAttributes = DeviceType + 1;   // u16
}  // namespace dp
static_assert(dp::DeviceAttributes + 2 == DeviceParamsSize);

// The block's fields by name, for code that builds or inspects a block: the
// BIOS parameter block, then the drive's own fields.
struct DeviceParamsFields {
    encoding::Bpb Bpb;
    uint16_t Cylinders = 0;
    uint8_t DeviceType = 0;
    uint16_t DeviceAttributes = 0;
};

DeviceParamsFields ReadDeviceParams(const DeviceParams& block);
DeviceParams MakeDeviceParams(const DeviceParamsFields& fields);

// Geometry of the image, copied from its block by UnpackDeviceParams.
extern uint16_t BytesPerSector;
extern uint8_t SectorsPerCluster;
extern uint16_t ReservedSectors;
extern uint8_t FatCount;
extern uint16_t RootEntries;
extern uint16_t TotalSectors;
extern uint8_t MediaDescriptor;
extern uint16_t SectorsPerFat;
extern uint16_t SectorsPerTrack;
extern uint16_t HeadCount;
extern uint16_t Cylinders;
extern uint8_t DeviceType;

// Copies the geometry fields of the block into the globals above, each
// assembled low byte first since the fields are not aligned.
void UnpackDeviceParams(const DeviceParams& block);

}  // namespace image

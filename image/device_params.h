// The 36-byte diskette device-parameter block that heads the image and is also
// the data packet of the drive's get/set device-parameter controls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

inline constexpr std::size_t DeviceParamsSize = 36;

// Byte-packed as the drive controls exchange it; fields sit at odd offsets.
struct DeviceParams {
    uint8_t Bytes[DeviceParamsSize] = {};
};
static_assert(sizeof(DeviceParams) == DeviceParamsSize);

// Field offsets inside the block.
namespace dp {
inline constexpr std::size_t BytesPerSector = 0;      // u16
inline constexpr std::size_t SectorsPerCluster = 2;   // u8
inline constexpr std::size_t ReservedSectors = 3;     // u16
inline constexpr std::size_t FatCount = 5;            // u8
inline constexpr std::size_t RootEntries = 6;         // u16
inline constexpr std::size_t TotalSectors = 8;        // u16
inline constexpr std::size_t MediaDescriptor = 10;    // u8
inline constexpr std::size_t SectorsPerFat = 11;      // u16
inline constexpr std::size_t SectorsPerTrack = 13;    // u16
inline constexpr std::size_t Heads = 15;              // u16
inline constexpr std::size_t HiddenSectors = 17;      // u32
inline constexpr std::size_t LargeTotalSectors = 21;  // u32
inline constexpr std::size_t Cylinders = 31;          // u16
inline constexpr std::size_t DeviceType = 33;         // u8
inline constexpr std::size_t DeviceAttributes = 34;   // u16
}  // namespace dp

// The block's fields by name, for code that builds or inspects a block.
struct DeviceParamsFields {
    uint16_t BytesPerSector = 512;
    uint8_t SectorsPerCluster = 0;
    uint16_t ReservedSectors = 0;
    uint8_t FatCount = 0;
    uint16_t RootEntries = 0;
    uint16_t TotalSectors = 0;
    uint8_t MediaDescriptor = 0;
    uint16_t SectorsPerFat = 0;
    uint16_t SectorsPerTrack = 0;
    uint16_t Heads = 0;
    uint32_t HiddenSectors = 0;
    uint32_t LargeTotalSectors = 0;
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

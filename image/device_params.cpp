#include "image/device_params.h"

#include "encoding/bpb.h"
#include "encoding/byte_order.h"

namespace image {

uint16_t BytesPerSector = 0;
uint8_t SectorsPerCluster = 0;
uint16_t ReservedSectors = 0;
uint8_t FatCount = 0;
uint16_t RootEntries = 0;
uint16_t TotalSectors = 0;
uint8_t MediaDescriptor = 0;
uint16_t SectorsPerFat = 0;
uint16_t SectorsPerTrack = 0;
uint16_t HeadCount = 0;
uint16_t Cylinders = 0;
uint8_t DeviceType = 0;

// The block begins with the BIOS parameter block at the same offsets.
static_assert(dp::LargeTotalSectors == encoding::bpb::kLargeTotalSectors);
static_assert(dp::Cylinders == encoding::kBpbAreaSize);

DeviceParamsFields ReadDeviceParams(const DeviceParams& block) {
    const uint8_t* b = block.Bytes;
    const encoding::Bpb bpb = encoding::ReadBpb(b);
    DeviceParamsFields f;
    f.BytesPerSector = bpb.bytesPerSector;
    f.SectorsPerCluster = bpb.sectorsPerCluster;
    f.ReservedSectors = bpb.reservedSectors;
    f.FatCount = bpb.fatCount;
    f.RootEntries = bpb.rootEntries;
    f.TotalSectors = bpb.totalSectors;
    f.MediaDescriptor = bpb.mediaDescriptor;
    f.SectorsPerFat = bpb.sectorsPerFat;
    f.SectorsPerTrack = bpb.sectorsPerTrack;
    f.Heads = bpb.heads;
    f.HiddenSectors = bpb.hiddenSectors;
    f.LargeTotalSectors = bpb.largeTotalSectors;
    f.Cylinders = encoding::GetU16(b + dp::Cylinders);
    f.DeviceType = b[dp::DeviceType];
    f.DeviceAttributes = encoding::GetU16(b + dp::DeviceAttributes);
    return f;
}

DeviceParams MakeDeviceParams(const DeviceParamsFields& f) {
    encoding::Bpb bpb;
    bpb.bytesPerSector = f.BytesPerSector;
    bpb.sectorsPerCluster = f.SectorsPerCluster;
    bpb.reservedSectors = f.ReservedSectors;
    bpb.fatCount = f.FatCount;
    bpb.rootEntries = f.RootEntries;
    bpb.totalSectors = f.TotalSectors;
    bpb.mediaDescriptor = f.MediaDescriptor;
    bpb.sectorsPerFat = f.SectorsPerFat;
    bpb.sectorsPerTrack = f.SectorsPerTrack;
    bpb.heads = f.Heads;
    bpb.hiddenSectors = f.HiddenSectors;
    bpb.largeTotalSectors = f.LargeTotalSectors;
    DeviceParams block;
    uint8_t* b = block.Bytes;
    encoding::WriteBpb(b, bpb);
    encoding::PutU16(b + dp::Cylinders, f.Cylinders);
    b[dp::DeviceType] = f.DeviceType;
    encoding::PutU16(b + dp::DeviceAttributes, f.DeviceAttributes);
    return block;
}

void UnpackDeviceParams(const DeviceParams& block) {
    const DeviceParamsFields f = ReadDeviceParams(block);
    BytesPerSector = f.BytesPerSector;
    SectorsPerCluster = f.SectorsPerCluster;
    ReservedSectors = f.ReservedSectors;
    FatCount = f.FatCount;
    RootEntries = f.RootEntries;
    TotalSectors = f.TotalSectors;
    MediaDescriptor = f.MediaDescriptor;
    SectorsPerFat = f.SectorsPerFat;
    SectorsPerTrack = f.SectorsPerTrack;
    HeadCount = f.Heads;
    Cylinders = f.Cylinders;
    DeviceType = f.DeviceType;
}

}  // namespace image

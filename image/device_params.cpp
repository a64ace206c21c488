#include "image/device_params.h"

#include "image/byte_order.h"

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

DeviceParamsFields ReadDeviceParams(const DeviceParams& block) {
    const uint8_t* b = block.Bytes;
    DeviceParamsFields f;
    f.BytesPerSector = GetU16(b + dp::BytesPerSector);
    f.SectorsPerCluster = b[dp::SectorsPerCluster];
    f.ReservedSectors = GetU16(b + dp::ReservedSectors);
    f.FatCount = b[dp::FatCount];
    f.RootEntries = GetU16(b + dp::RootEntries);
    f.TotalSectors = GetU16(b + dp::TotalSectors);
    f.MediaDescriptor = b[dp::MediaDescriptor];
    f.SectorsPerFat = GetU16(b + dp::SectorsPerFat);
    f.SectorsPerTrack = GetU16(b + dp::SectorsPerTrack);
    f.Heads = GetU16(b + dp::Heads);
    f.HiddenSectors = GetU32(b + dp::HiddenSectors);
    f.LargeTotalSectors = GetU32(b + dp::LargeTotalSectors);
    f.Cylinders = GetU16(b + dp::Cylinders);
    f.DeviceType = b[dp::DeviceType];
    f.DeviceAttributes = GetU16(b + dp::DeviceAttributes);
    return f;
}

DeviceParams MakeDeviceParams(const DeviceParamsFields& f) {
    DeviceParams block;
    uint8_t* b = block.Bytes;
    PutU16(b + dp::BytesPerSector, f.BytesPerSector);
    b[dp::SectorsPerCluster] = f.SectorsPerCluster;
    PutU16(b + dp::ReservedSectors, f.ReservedSectors);
    b[dp::FatCount] = f.FatCount;
    PutU16(b + dp::RootEntries, f.RootEntries);
    PutU16(b + dp::TotalSectors, f.TotalSectors);
    b[dp::MediaDescriptor] = f.MediaDescriptor;
    PutU16(b + dp::SectorsPerFat, f.SectorsPerFat);
    PutU16(b + dp::SectorsPerTrack, f.SectorsPerTrack);
    PutU16(b + dp::Heads, f.Heads);
    PutU32(b + dp::HiddenSectors, f.HiddenSectors);
    PutU32(b + dp::LargeTotalSectors, f.LargeTotalSectors);
    PutU16(b + dp::Cylinders, f.Cylinders);
    b[dp::DeviceType] = f.DeviceType;
    PutU16(b + dp::DeviceAttributes, f.DeviceAttributes);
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

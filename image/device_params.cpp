/*
 * Converts the 36-byte device-parameter block to and from named fields, and spreads a block's
 * geometry over the globals that size the restore. Unpacking goes through the same reader that
 * inspects blocks, so offsets are decoded in one place.
 */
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

DeviceParamsFields ReadDeviceParams(const DeviceParams& block) {
    const uint8_t* b = block.Bytes;
    DeviceParamsFields f;
    f.Bpb = encoding::ReadBpb(b);
    // The block's last five bytes: cylinders at 31, type at 33, attributes at 34.
    f.Cylinders = encoding::GetU16(b + dp::Cylinders);
    f.DeviceType = b[dp::DeviceType];
    f.DeviceAttributes = encoding::GetU16(b + dp::DeviceAttributes);
    return f;
}

DeviceParams MakeDeviceParams(const DeviceParamsFields& f) {
    // Starts zeroed, so a byte no write below reaches stays 0.
    DeviceParams block;
    uint8_t* b = block.Bytes;
    encoding::WriteBpb(b, f.Bpb);
    encoding::PutU16(b + dp::Cylinders, f.Cylinders);
    b[dp::DeviceType] = f.DeviceType;
    encoding::PutU16(b + dp::DeviceAttributes, f.DeviceAttributes);
    return block;
}

// Checks nothing and leaves DeviceAttributes out; ReadImageHeader calls it even after a short read
// and rejects zero geometry afterwards.
void UnpackDeviceParams(const DeviceParams& block) {
    const DeviceParamsFields f = ReadDeviceParams(block);
    BytesPerSector = f.Bpb.bytesPerSector;
    SectorsPerCluster = f.Bpb.sectorsPerCluster;
    ReservedSectors = f.Bpb.reservedSectors;
    FatCount = f.Bpb.fatCount;
    RootEntries = f.Bpb.rootEntries;
    TotalSectors = f.Bpb.totalSectors;
    MediaDescriptor = f.Bpb.mediaDescriptor;
    SectorsPerFat = f.Bpb.sectorsPerFat;
    SectorsPerTrack = f.Bpb.sectorsPerTrack;
    HeadCount = f.Bpb.heads;
    Cylinders = f.Cylinders;
    DeviceType = f.DeviceType;
}

}  // namespace image

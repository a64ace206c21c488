/*
 * Converts between the 25 packed bytes of a parameter block and a Bpb, field by field at the
 * offsets in encoding::bpb, so that struct padding and the host's byte order never reach the
 * bytes. ReadBpb and WriteBpb mirror each other, and a change to one field's place or width must
 * hold for both.
 */
#include "encoding/bpb.h"

#include "encoding/byte_order.h"

namespace encoding {

Bpb ReadBpb(const std::uint8_t* b) {
    Bpb f;
    f.bytesPerSector = GetU16(b + bpb::kBytesPerSector);
    f.sectorsPerCluster = b[bpb::kSectorsPerCluster];
    f.reservedSectors = GetU16(b + bpb::kReservedSectors);
    f.fatCount = b[bpb::kFatCount];
    f.rootEntries = GetU16(b + bpb::kRootEntries);
    f.totalSectors = GetU16(b + bpb::kTotalSectors);
    f.mediaDescriptor = b[bpb::kMediaDescriptor];
    f.sectorsPerFat = GetU16(b + bpb::kSectorsPerFat);
    f.sectorsPerTrack = GetU16(b + bpb::kSectorsPerTrack);
    f.heads = GetU16(b + bpb::kHeads);
    // The 32-bit fields sit at odd offsets, 17 and 21, so they are put together from bytes instead
    // of read through a wider pointer.
    f.hiddenSectors = GetU32(b + bpb::kHiddenSectors);
    f.largeTotalSectors = GetU32(b + bpb::kLargeTotalSectors);
    return f;
}

void WriteBpb(std::uint8_t* b, const Bpb& f) {
    PutU16(b + bpb::kBytesPerSector, f.bytesPerSector);
    b[bpb::kSectorsPerCluster] = f.sectorsPerCluster;
    PutU16(b + bpb::kReservedSectors, f.reservedSectors);
    b[bpb::kFatCount] = f.fatCount;
    PutU16(b + bpb::kRootEntries, f.rootEntries);
    PutU16(b + bpb::kTotalSectors, f.totalSectors);
    b[bpb::kMediaDescriptor] = f.mediaDescriptor;
    PutU16(b + bpb::kSectorsPerFat, f.sectorsPerFat);
    PutU16(b + bpb::kSectorsPerTrack, f.sectorsPerTrack);
    PutU16(b + bpb::kHeads, f.heads);
    PutU32(b + bpb::kHiddenSectors, f.hiddenSectors);
    PutU32(b + bpb::kLargeTotalSectors, f.largeTotalSectors);
}

}  // namespace encoding

#include "platform/os2/device_params_packet.h"

#include "image/byte_order.h"

namespace os2::detail {

namespace {
constexpr std::size_t kReservedBytes = 6;  // end of the BIOS parameter block
}

media::DriveParams UnpackDriveParams(const BYTE packet[DEVICE_PARAMS_SIZE]) {
    image::ByteReader in(packet);
    media::DriveParams p;
    p.bpb.bytesPerSector = in.U16();
    p.bpb.sectorsPerCluster = in.U8();
    p.bpb.reservedSectors = in.U16();
    p.bpb.fatCount = in.U8();
    p.bpb.rootEntries = in.U16();
    p.bpb.totalSectors = in.U16();
    p.bpb.mediaDescriptor = in.U8();
    p.bpb.sectorsPerFat = in.U16();
    p.bpb.sectorsPerTrack = in.U16();
    p.bpb.heads = in.U16();
    p.bpb.hiddenSectors = in.U32();
    p.bpb.largeTotalSectors = in.U32();
    for (std::size_t i = 0; i < kReservedBytes; ++i) in.U8();
    p.cylinders = in.U16();
    p.deviceType = static_cast<media::DeviceType>(in.U8());
    p.attributes = in.U16();
    return p;
}

void PackDriveParams(const media::DriveParams& p, BYTE packet[DEVICE_PARAMS_SIZE]) {
    image::ByteWriter out(packet);
    out.U16(p.bpb.bytesPerSector);
    out.U8(p.bpb.sectorsPerCluster);
    out.U16(p.bpb.reservedSectors);
    out.U8(p.bpb.fatCount);
    out.U16(p.bpb.rootEntries);
    out.U16(p.bpb.totalSectors);
    out.U8(p.bpb.mediaDescriptor);
    out.U16(p.bpb.sectorsPerFat);
    out.U16(p.bpb.sectorsPerTrack);
    out.U16(p.bpb.heads);
    out.U32(p.bpb.hiddenSectors);
    out.U32(p.bpb.largeTotalSectors);
    for (std::size_t i = 0; i < kReservedBytes; ++i) out.U8(0);
    out.U16(p.cylinders);
    out.U8(static_cast<BYTE>(p.deviceType));
    out.U16(p.attributes);
}

static_assert(31 + 2 + 1 + 2 == DEVICE_PARAMS_SIZE);

}  // namespace os2::detail

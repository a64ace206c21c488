/*
 * Both directions walk the same order of BPB area, cylinders, device type and attributes, so a
 * field changed in one function must change in the other.
 */
#include "platform/os2/device_params_packet.h"

#include <algorithm>

#include "encoding/bpb.h"
#include "encoding/byte_order.h"

namespace os2::detail {

// Two words and one byte follow the BPB area; a size mismatch stops the build.
static_assert(encoding::kBpbAreaSize + 2 + 1 + 2 == DEVICE_PARAMS_SIZE);

media::DriveParams UnpackDriveParams(const BYTE packet[DEVICE_PARAMS_SIZE]) {
    media::DriveParams p;
    p.bpb = encoding::ReadBpb(packet);
    encoding::ByteReader in(packet + encoding::kBpbAreaSize);
    p.cylinders = in.U16();
    p.deviceType = static_cast<media::DeviceType>(in.U8());
    p.attributes = in.U16();
    return p;
}

void PackDriveParams(const media::DriveParams& p, BYTE packet[DEVICE_PARAMS_SIZE]) {
    encoding::WriteBpb(packet, p.bpb);
    // Clears the area's tail, which the BPB leaves unwritten.
    std::fill(packet + encoding::kBpbSize, packet + encoding::kBpbAreaSize, BYTE{0});
    encoding::ByteWriter out(packet + encoding::kBpbAreaSize);
    out.U16(p.cylinders);
    out.U8(static_cast<BYTE>(p.deviceType));
    out.U16(p.attributes);
}

}  // namespace os2::detail

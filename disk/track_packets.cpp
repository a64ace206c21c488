/*
 * Fills the two packets that go with track transfers and track formatting. Both are written front
 * to back through a ByteWriter, so the order of the calls is the byte layout. The sector table
 * behind the layout's 9-byte header is not touched here and must already be filled.
 */
#include "disk/track_packets.h"

#include "encoding/byte_order.h"

namespace os2 {

BYTE* TrackLayout = nullptr;
USHORT TrackLayoutExists = 0;
TrackFormatPacket TrackFormat;

void SetTrackLayoutHeader(USHORT head, USHORT cylinder, USHORT sectorCount) {
    if (!TrackLayoutExists) return;
    encoding::ByteWriter out(TrackLayout);
    out.U8(1);
    out.U16(head);
    out.U16(cylinder);
    out.U16(0);
    out.U16(sectorCount);
}

BYTE SectorSizeCode(USHORT bytesPerSector) {
    switch (bytesPerSector) {
        case 128:
            return 0;
        case 256:
            return 1;
        case 1024:
            return 3;
        default:
            return 2;
    }
}

bool FillTrackFormat(USHORT bytesPerSector, USHORT sectorsPerTrack, USHORT head, USHORT cylinder) {
    if (sectorsPerTrack > TrackFormatEntries) return false;
    encoding::ByteWriter out(TrackFormat.Bytes);
    out.U8(1);
    out.U16(head);
    out.U16(cylinder);
    out.U16(0);
    out.U16(sectorsPerTrack);
    for (USHORT k = 0; k < sectorsPerTrack; ++k) {
        // Cylinder 79, head 1 and 512-byte sectors give 79, 1, 1, 2 as the first entry.
        out.U8(static_cast<BYTE>(cylinder & 0xFF));
        out.U8(static_cast<BYTE>(head & 0xFF));
        out.U8(static_cast<BYTE>(k + 1));
        out.U8(SectorSizeCode(bytesPerSector));
    }
    return true;
}

}  // namespace os2

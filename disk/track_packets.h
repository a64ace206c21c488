// The packets of the track controls: the track layout of read and write track
// (allocated for the image's sectors per track) and the static track format of
// format-and-verify.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os2/device_control.h"
#include "platform/os2/os2_types.h"

namespace os2 {

inline constexpr std::size_t TrackFormatEntries = 65;

struct TrackFormatPacket {
    BYTE Bytes[TRACK_FORMAT_HEADER + TRACK_FORMAT_ENTRY * TrackFormatEntries] = {};
};
static_assert(sizeof(TrackFormatPacket) == 269);

extern BYTE* TrackLayout;  // 9 + 4 x sectors per track bytes, when it exists
extern USHORT TrackLayoutExists;
extern TrackFormatPacket TrackFormat;

inline std::size_t TrackLayoutSize(USHORT sectorsPerTrack) {
    return TRACK_LAYOUT_HEADER + TRACK_LAYOUT_ENTRY * std::size_t{sectorsPerTrack};
}

// Header of the track layout for one transfer: command 1 (the table starts
// with sector 1 and holds consecutive sectors), head, cylinder, first table
// entry 0 and the sector count. Nothing when the layout does not exist.
void SetTrackLayoutHeader(USHORT head, USHORT cylinder, USHORT sectorCount);

// The track format of one track: command 1, head, cylinder, reserved 0, the
// count, and per sector (cylinder low byte, head low byte, k + 1, size code).
// False when the count does not fit the packet.
bool FillTrackFormat(USHORT bytesPerSector, USHORT sectorsPerTrack, USHORT head, USHORT cylinder);

// Size code of a sector length: 128 -> 0, 256 -> 1, 512 -> 2, 1024 -> 3.
// Other lengths have none; they get 2, the code of the 512-byte sectors that
// the track layout announces for every image.
BYTE SectorSizeCode(USHORT bytesPerSector);

}  // namespace os2

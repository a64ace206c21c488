// The track writer: puts the image onto the diskette one whole track at a
// time, reads each track back while the diskette keeps its present format, and
// formats every track from the first failure on (or from the start when the
// diskette's format does not fit the image).
#pragma once

#include "platform/os2/os2_types.h"

namespace os2 {

extern BYTE* ReadBackBuffer;  // TrackBytes long; what is read back is not examined

// With `prepare` set, at cylinder 0 head 0 only: reads the drive's parameters,
// allocates the track buffers (8 when that fails), builds the track layout,
// decides whether to format and resets the checksum. With `prepare` 0: writes
// TrackBuffer at the current position and steps to the next track; 0 = go on,
// 19 = write-protected, another code = stop.
USHORT WriteNextTrack(USHORT prepare);

// Allocates the track layout for the image's sectors per track and fills its
// sector table.
void BuildTrackLayout();

// Sends the image's parameters to the drive for the medium in it.
void SetImageParams();

// Formats and verifies one track (up to three attempts, then after "sector
// not found" three more with the drive's parameters set again). Answers the
// low byte of the last result.
USHORT FormatTrack(USHORT bytesPerSector, USHORT sectorsPerTrack, USHORT head, USHORT cylinder);

// Logs "Formatting while copying" (message 55).
void ShowFormattingNotice();

// Frees the track buffer, the read-back buffer and the track layout.
void FreeTrackBuffers();

// The restorer's own line for a code the image's texts cannot name (50: the drive cannot do
// what the restore needs, such as formatting the image's format), in the log and on standard
// error after the image's message; nothing for other codes.
void LogDriveCodeLine(USHORT code);

}  // namespace os2

// The track writer: prepares the drive, then writes each full TrackBuffer
// as one track, formatting where needed, reading back while the diskette's
// own format is used, with up to three passes per track.
#pragma once

#include <cstdint>

namespace dos {

// Prepares when `prepare` is nonzero (at the first track only), else writes
// the full TrackBuffer at CurrentHead / CurrentCylinder. 0 or a code.
uint16_t WriteNextTrack(uint16_t prepare);

// Formats one track, with the sector-not-found recovery; the low byte of the
// last code.
uint16_t FormatTrack(uint16_t head, uint16_t cylinder);

void SetImageParams();
void ShowFormattingNotice();
void ShowPercent();
// The restorer's own line for a code the image's texts cannot name (50: the drive cannot do
// what the restore needs, such as formatting the image's format), after the image's message;
// nothing for other codes.
void ShowDriveCodeLine(uint16_t code);

}  // namespace dos

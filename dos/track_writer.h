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

}  // namespace dos

// How a restore ends, the same in both restorers. A restore succeeds exactly
// when every track was finally written (and read back where the writer reads
// back), nothing else failed and the checksum over the written data matches
// the image's. A failure that a later pass overcame is no failure; a track
// given up after its last pass fails the restore with that track's code.
#pragma once

#include <cstdint>

namespace image {

// One track's passes as the track writers run them: a failed pass keeps its
// code, a pass that succeeds clears it; what is left after the last pass is
// the track's result.
class TrackPasses {
public:
    void Failed(uint16_t code) { code_ = code; }
    void Succeeded() { code_ = 0; }
    // Ends the track: a track whose last pass failed is given up and fails
    // the restore (the first such track's code wins).
    void Finish();

private:
    uint16_t code_ = 0;
};

// Settles the outcome once the inflation has ended: puts the verdict into
// FirstError and RestoreError and returns it. 0 is success; else the first
// failure's code, or StoppedByUser (1) when only the checksum differs.
uint16_t SettleOutcome();

}  // namespace image

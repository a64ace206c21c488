// The passes a diskette writer makes over one track: format it when the writer
// is formatting, write it, read it back, up to three passes. Each writer
// carries the steps out through its own drive calls; the order and the
// counting of passes are the same for all of them.
#pragma once

#include <cstdint>

namespace image {

// One track's steps, as the calling writer does them on its drive. Each
// answers 0 or the drive's return code.
class TrackSteps {
public:
    virtual ~TrackSteps() = default;
    // Formats (and verifies) the current track; `afterFailedWrite` is set for
    // the format that follows a write that failed. A nonzero answer ends the
    // whole write.
    virtual uint16_t Format(bool afterFailedWrite) = 0;
    // Writes the track; `again` is set for the write that follows such a format.
    virtual uint16_t Write(bool again) = 0;
    // Reads the track back: 0 when it reads (and, for a writer that compares,
    // holds what was written).
    virtual uint16_t ReadBack() = 0;
    // The writer formats every track from here on.
    virtual void EnterFormatMode() = 0;
    // A pass was lost (the write after such a format, or the read-back, failed), or a write
    // or read-back succeeded; the last of these is the track's result.
    virtual void PassFailed(uint16_t code) { (void)code; }
    virtual void PassSucceeded() {}
    // Each pass's write is done (a progress display may update here).
    virtual void AfterWrite() {}
};

struct TrackPassOutcome {
    uint16_t Stop = 0;         // nonzero: the code that ends the whole write
    bool Written = false;      // a pass succeeded
    uint8_t FailedPasses = 0;  // passes lost before that (or all three when not written)
};

// Runs up to three passes over the current track. `formatMode` is the
// writer's state and is switched on by the first failure. A track written
// while formatting is read back only when `readBackWhileFormatting` is set
// (otherwise the format's own verify stands for it).
TrackPassOutcome WriteTrackPasses(TrackSteps& steps, bool& formatMode,
                                  bool readBackWhileFormatting);

}  // namespace image

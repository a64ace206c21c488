/*
 * Repeats format, write and read-back on one track until a pass succeeds, the passes run out or a
 * step answers a code that ends the whole write. Drive work goes through the caller's TrackSteps,
 * while this loop decides the order and counts. Once a failure sets formatMode it stays set in the
 * caller, so later tracks are formatted from their first pass.
 */
#include "image/track_passes.h"

namespace image {

namespace {
constexpr uint16_t kWriteProtected = 19;
constexpr uint8_t kPasses = 3;
}  // namespace

TrackPassOutcome WriteTrackPasses(TrackSteps& steps, bool& formatMode,
                                  bool readBackWhileFormatting) {
    TrackPassOutcome outcome;
    uint8_t passes = kPasses;
    const auto losePass = [&] {
        --passes;
        ++outcome.FailedPasses;
    };
    // A failed write or read-back switches formatting on, once.
    const auto switchToFormatting = [&] {
        // The flag outlives this call, so EnterFormatMode runs just when the mode changes.
        if (formatMode) return;
        steps.EnterFormatMode();
        formatMode = true;
    };
    do {
        if (formatMode) {
            if (const uint16_t code = steps.Format(false); code != 0) {
                outcome.Stop = code;
                return outcome;
            }
        }
        uint16_t code = steps.Write(false);
        if (code == kWriteProtected) {
            outcome.Stop = kWriteProtected;
            return outcome;
        }
        bool written = code == 0;
        if (written) {
            if (formatMode && !readBackWhileFormatting) {
                outcome.Written = true;
                steps.PassSucceeded();
                // Ends the loop without touching FailedPasses, so success on the third pass still
                // reports 2.
                passes = 0;
            }
        } else {
            switchToFormatting();
            if (const uint16_t formatCode = steps.Format(true); formatCode != 0) {
                outcome.Stop = formatCode;
                return outcome;
            }
            code = steps.Write(true);
            written = code == 0;
            if (written) {
                steps.PassSucceeded();
            } else {
                losePass();
                steps.PassFailed(code);
            }
        }
        steps.AfterWrite();
        // Without formatting a failed write has switched formatting on, so
        // the track read back here was written.
        const bool readBack = formatMode ? readBackWhileFormatting && written : true;
        // A pass whose second write failed skips this, so it is lost once, not twice.
        if (readBack) {
            if (const uint16_t read = steps.ReadBack(); read == 0) {
                outcome.Written = true;
                steps.PassSucceeded();
                passes = 0;
            } else {
                // If a pass is left, it starts with Format(false).
                switchToFormatting();
                steps.PassFailed(read);
                losePass();
            }
        }
    } while (passes != 0);
    return outcome;
}

}  // namespace image

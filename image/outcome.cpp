#include "image/outcome.h"

#include "image/checksum.h"
#include "image/container.h"
#include "image/restore_state.h"
#include "image/result_codes.h"

namespace image {

void TrackPasses::Finish() {
    // RestoreError carries the given-up code to the end of the restore; a
    // later chunk that goes well must not clear it, and a later given-up
    // track must not replace the first one's code.
    if (code_ != 0 && RestoreError == 0) RestoreError = code_;
    code_ = 0;
}

uint16_t SettleOutcome() {
    if (FirstError == 0) FirstError = RestoreError;
    if (FirstError == 0) FirstError = FlushResult;
    // A diskette or image file whose data differ from the image's is a
    // failed restore.
    if (FirstError == 0 && StoredChecksum != ComputedChecksum) FirstError = StoppedByUser;
    RestoreError = FirstError;
    return FirstError;
}

}  // namespace image

// Orders the user's OK against the label record. OK may arrive before the
// label record is complete (an early click, or the dialog's own start), when
// it is not yet known whether a password is needed: such an OK is kept and
// handed back to the dialog once the label hand-over has run, so that it is
// neither lost nor able to release the worker without the password check.
#pragma once

namespace os2 {

// Called by the OK handler on the main thread. True when the label record is
// complete and the OK may be handled now; false when it was kept for later.
bool TakeOkNow();

// Called by the label hand-over on the worker thread once PasswordRequired is
// known. True when an OK was kept meanwhile: the caller posts it again.
bool LabelRecordKnown();

// True once LabelRecordKnown has run.
bool LabelRecordIsKnown();

// For tests: back to the start state.
void ResetStartGate();

}  // namespace os2

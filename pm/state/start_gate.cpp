/*
 * Two flags under one mutex settle whether the OK or the label record came first, so one side or
 * the other takes the OK.
 */
#include "pm/state/start_gate.h"

#include <mutex>

namespace os2 {

namespace {

std::mutex GateLock;
bool LabelKnown = false;
bool OkKept = false;

}  // namespace

bool TakeOkNow() {
    std::lock_guard<std::mutex> hold(GateLock);
    if (LabelKnown) return true;
    OkKept = true;
    return false;
}

bool LabelRecordKnown() {
    std::lock_guard<std::mutex> hold(GateLock);
    LabelKnown = true;
    const bool kept = OkKept;
    // Cleared so that a kept OK is handed back once, however many came early.
    OkKept = false;
    return kept;
}

bool LabelRecordIsKnown() {
    std::lock_guard<std::mutex> hold(GateLock);
    return LabelKnown;
}

void ResetStartGate() {
    std::lock_guard<std::mutex> hold(GateLock);
    LabelKnown = false;
    OkKept = false;
}

}  // namespace os2

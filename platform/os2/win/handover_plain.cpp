#include "platform/os2/win/handover.h"

namespace pmwin {

// Qt's own lock orders the hand-over; only ThreadSanitizer needs telling.
void HandOver(const void*) {}

void TakeOver(const void*) {}

}  // namespace pmwin

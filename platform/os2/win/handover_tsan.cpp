/*
 * Marks an event's address as released by the poster and acquired by the receiver.
 */
#include <sanitizer/tsan_interface.h>

#include "platform/os2/win/handover.h"

namespace pmwin {

void HandOver(const void* event) { __tsan_release(const_cast<void*>(event)); }

void TakeOver(const void* event) { __tsan_acquire(const_cast<void*>(event)); }

}  // namespace pmwin

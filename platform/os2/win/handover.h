// Where the window system hands data to another thread inside a Qt event.
//
// Qt is not built for ThreadSanitizer, so the lock that orders its event queue is invisible
// to it, and everything an event carries would look unordered between the poster and the
// window thread. In the ThreadSanitizer build these two calls state that order on the event's
// address; in every other build they do nothing (CMake picks the file).
#pragma once

namespace pmwin {

// On the posting thread, after the event is built and before it is posted.
void HandOver(const void* event);
// On the thread that handles or deletes the event, before it touches what the event carries.
void TakeOver(const void* event);

}  // namespace pmwin

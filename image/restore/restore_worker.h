// The thread that carries out one restore: the program's own file, its
// header, the inflation with the record parser and the hand-overs, then the
// end of the restore with the outcome, the tones and, when asked, the quit.
#pragma once

#include <cstdint>

#include "platform/os2/doscalls.h"

namespace os2 {

inline constexpr unsigned RestoreWorkerStackSize = 24576;

// The thread body; start-up starts it with _beginthread and no argument.
void RestoreWorker(void* unused);

// The worker waits for the dialog before its first message: the dialog's
// start clears this semaphore once DialogWindow is set.
extern ULONG DialogReadyWord;
inline HSEM DialogReady() { return &DialogReadyWord; }

}  // namespace os2

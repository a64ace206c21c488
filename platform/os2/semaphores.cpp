// RAM semaphores: the address of a ULONG, 0 = clear, nonzero = set. A clear
// that comes while no thread waits is kept for the next wait, so that a
// release can never be lost by coming too early.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/os2/doscalls.h"

namespace {

struct SemaphoreState {
    unsigned long long clears = 0;  // DosSemClear calls so far
    unsigned long long taken = 0;   // clears that a wait has taken
};

std::mutex semMutex;
std::condition_variable semChanged;
std::map<HSEM, SemaphoreState> semaphores;

void Store(HSEM hsem, ULONG value) { *static_cast<volatile ULONG*>(hsem) = value; }

}  // namespace

USHORT DosSemSetWait(HSEM hsem, LONG lTimeOut) {
    if (!hsem) return ERROR_INVALID_HANDLE;
    std::unique_lock lock(semMutex);
    SemaphoreState& s = semaphores[hsem];
    if (s.clears == s.taken) {
        Store(hsem, 1);
        auto cleared = [&] { return s.clears != s.taken; };
        if (lTimeOut < 0) {
            semChanged.wait(lock, cleared);
        } else if (!semChanged.wait_for(lock, std::chrono::milliseconds(lTimeOut), cleared)) {
            return ERROR_SEM_TIMEOUT;
        }
    }
    s.taken = s.clears;
    return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem) {
    if (!hsem) return ERROR_INVALID_HANDLE;
    // Notified under the lock: a waiter released by this clear may end the
    // process at once, and the clearing thread must be done with the
    // condition variable before it can.
    std::lock_guard lock(semMutex);
    ++semaphores[hsem].clears;
    Store(hsem, 0);
    semChanged.notify_all();
    return NO_ERROR;
}

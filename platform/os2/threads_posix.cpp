// Threads, sleeping and ending threads or the process.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/os2/doscalls.h"

namespace {

std::atomic<TID> nextThreadId{2};  // thread 1 is the one that started the process
thread_local TID currentThreadId = 1;

// Thrown by DosExit(EXIT_THREAD) and caught where the thread began, so that
// the thread's frames unwind like a return.
struct ThreadExit {};

struct Start {
    void (*withArgument)(void*) = nullptr;
    PFNTHREAD withoutArgument = nullptr;
    void* argument = nullptr;
    TID id = 0;
};

void* RunThread(void* raw) {
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    currentThreadId = start.id;
    try {
        if (start.withArgument) start.withArgument(start.argument);
        else start.withoutArgument();
    } catch (const ThreadExit&) {
    }
    return nullptr;
}

int StartThread(Start* start, std::size_t stackSize) {
    start->id = nextThreadId++;
    TID id = start->id;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize < kMinimumHostStack) stackSize = kMinimumHostStack;
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, RunThread, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return -1;
    }
    return id;
}

}  // namespace

USHORT DosCreateThread(PFNTHREAD pfnFunction, PTID ptid, PBYTE) {
    if (!pfnFunction) return ERROR_INVALID_PARAMETER;
    auto* start = new Start;
    start->withoutArgument = pfnFunction;
    int id = StartThread(start, 0);
    if (id < 0) return ERROR_NOT_ENOUGH_MEMORY;
    if (ptid) *ptid = static_cast<TID>(id);
    return NO_ERROR;
}

int _beginthread(void (*start)(void*), void*, unsigned stackSize, void* arglist) {
    if (!start) return -1;
    auto* s = new Start;
    s->withArgument = start;
    s->argument = arglist;
    return StartThread(s, stackSize);
}

USHORT DosSleep(ULONG ulTime) {
    if (ulTime == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ulTime));
    return NO_ERROR;
}

void DosExit(USHORT fTerminate, USHORT usExitCode) {
    if (fTerminate == EXIT_THREAD && currentThreadId != 1) throw ThreadExit{};
    // The whole process ends at once, other threads included, as on OS/2:
    // no destructors of objects that running threads may still use.
    std::fflush(nullptr);
    std::_Exit(usExitCode);
}

// The window thread and the way other threads reach it.
//
// A call from another thread becomes an event posted to a dispatcher object that lives on the
// window thread: sends at high priority with the caller waiting on a Completion (so a send
// overtakes queued posts, and runs in whatever event loop the window thread is in, nested
// modal dialogs included), posts at normal priority without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/os2/win/pm_types.h"

namespace pmwin {

class Window;

// A waiting sender's slot: the first Complete wins.
class Completion {
public:
    void Complete(MRESULT result);
    MRESULT Wait();
    bool Done() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    MRESULT result_ = nullptr;
};

// Brings up Qt on the calling thread when it is the process's main thread and nothing has
// done so yet. Returns false on any other thread.
bool StartWindowThread();
// Starts following the keys WinGetKeyState answers for (once; window thread).
void WatchKeys();
bool WindowSystemUp();
bool IsWindowThread();

// Runs fn on the window thread with the window of `hwnd` and returns its result; 0 when the
// window does not exist or dies before its turn.
MRESULT CallOnWindowThread(HWND hwnd, std::function<MRESULT(Window&)> fn);
// Runs fn on the window thread, whatever window (none) it is about, and waits for it.
MRESULT CallOnWindowThread(std::function<MRESULT()> fn);
// Queues fn for the window of `hwnd`; false when there is no such window.
bool PostToWindowThread(HWND hwnd, std::function<void(Window&)> fn);
// Queues fn on the window thread, whatever window (none) it is about.
bool PostTask(std::function<void()> fn);

// About the time a screen shows one picture: what changes more often than this is never seen.
inline constexpr std::chrono::milliseconds kScreenFrame{16};

// Work that is asked for again and again from any thread (a redraw after every track): it is
// queued at most once at a time, in an event kept for it, so asking allocates nothing. Run()
// on the window thread once after any number of Queue() calls; a Queue() while it runs queues
// it again. A task with a pace runs at most once in that time: what is asked for sooner waits
// for the pace's end (asking meanwhile adds nothing), and the last ask is never lost. A task
// lives as long as the window system (a static object).
class RepeatingTask {
public:
    explicit RepeatingTask(void (*run)(), std::chrono::milliseconds pace = {})
        : run_(run), pace_(pace) {}
    // False when the window system is not up.
    bool Queue();

private:
    friend class RepeatingEvent;
    // On the window thread: runs the task now, or once its pace allows.
    void Deliver();
    void RunNow();

    void (*run_)();
    const std::chrono::milliseconds pace_;
    std::chrono::steady_clock::time_point lastRun_{};  // window thread only
    std::atomic<bool> queued_{false};
    // Room for the event on its way and the one being delivered.
    alignas(std::max_align_t) unsigned char events_[2][64];
    std::atomic<bool> eventUsed_[2] = {false, false};
};

}  // namespace pmwin

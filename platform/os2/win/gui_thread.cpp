/*
 * Carries work from other threads to the window thread as events posted to one Dispatcher. A send
 * wraps its function in a CallEvent, blocks on a Completion shared with it and returns the result;
 * a post uses the same event without a Completion. A RepeatingTask posts an event built in storage
 * inside the task. StartWindowThread must succeed first: until it stores the dispatcher, sends
 * return null and posts return false. Windows are looked up by handle again at delivery, so queued
 * work for one that has gone is dropped.
 */
#include "platform/os2/win/gui_thread.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <new>
#include <thread>

#include "platform/os2/win/handover.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/window.h"
#include "platform/os2/win/window_system_start.h"

namespace pmwin {
namespace {

// Static initialisation runs on the process's main thread, before main.
const std::thread::id kMainThread = std::this_thread::get_id();

const QEvent::Type kCallEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    CallEvent(std::function<void()> fn, std::shared_ptr<Completion> completion)
        : QEvent(kCallEventType), fn_(std::move(fn)), completion_(std::move(completion)) {}
    // An event that never ran (its receiver went away) still releases its sender.
    ~CallEvent() override {
        TakeOver(this);
        // After a normal run this changes nothing, because the first Complete has already fixed
        // the result.
        if (completion_) completion_->Complete(nullptr);
    }
    void Run() { fn_(); }

private:
    std::function<void()> fn_;
    std::shared_ptr<Completion> completion_;
};

const QEvent::Type kRepeatingEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// A RepeatingTask's event, placed in the room its task keeps; Qt deletes the events it has
// delivered, which gives the room back.
class RepeatingEvent : public QEvent {
public:
    explicit RepeatingEvent(RepeatingTask& task) : QEvent(kRepeatingEventType), task_(task) {}
    // One that is never delivered (the window system went down) lets the task be queued again.
    ~RepeatingEvent() override {
        TakeOver(this);
        if (!delivered_) task_.queued_ = false;
    }
    void Run() {
        // Set before Deliver, which may only start a timer: otherwise the destructor would clear
        // queued_ while that run is still pending, and a further Queue() would post a second
        // event.
        delivered_ = true;
        task_.Deliver();
    }

    static void* operator new(std::size_t size, RepeatingTask& task) {
        static_assert(sizeof(RepeatingEvent) <= sizeof task.events_[0]);
        // The atomic exchange claims a slot, so two threads can't build their events in the same
        // room.
        for (int i = 0; i < 2; ++i)
            if (!task.eventUsed_[i].exchange(true)) return task.events_[i];
        return ::operator new(size);  // not expected: at most two live at a time
    }
    // For a constructor that throws.
    static void operator delete(void* p, RepeatingTask& task) { Release(p, task); }
    // A destroying delete gets the event still alive, so it can read which task owns the room. The
    // reference is copied out first because task_ is gone once the destructor has run.
    static void operator delete(RepeatingEvent* event, std::destroying_delete_t) {
        RepeatingTask& task = event->task_;
        event->~RepeatingEvent();
        Release(event, task);
    }

private:
    static void Release(void* p, RepeatingTask& task) {
        for (int i = 0; i < 2; ++i) {
            if (p == task.events_[i]) {
                task.eventUsed_[i] = false;
                return;
            }
        }
        ::operator delete(p);
    }

    RepeatingTask& task_;
    bool delivered_ = false;
};

namespace {

class Dispatcher : public QObject {
public:
    void customEvent(QEvent* event) override {
        TakeOver(event);
        if (event->type() == kCallEventType) static_cast<CallEvent*>(event)->Run();
        if (event->type() == kRepeatingEventType) static_cast<RepeatingEvent*>(event)->Run();
    }
};

std::atomic<Dispatcher*> dispatcher{nullptr};
std::thread::id windowThread;

}  // namespace

void Completion::Complete(MRESULT result) {
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        result_ = result;
    }
    cv_.notify_all();
}

MRESULT Completion::Wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a Complete that came before the wait as well as spurious wake-ups.
    cv_.wait(lock, [this] { return done_; });
    return result_;
}

bool Completion::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool StartWindowThread() {
    if (dispatcher.load() != nullptr) return IsWindowThread();
    if (std::this_thread::get_id() != kMainThread) return false;
    MakeApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    windowThread = std::this_thread::get_id();
    CaptureSystemValues();
    WatchKeys();
    // Stored last: a non-null dispatcher tells other threads that windowThread is set and the
    // application exists. Being created here ties the object to this thread, which is where Qt
    // then delivers its events.
    dispatcher.store(new Dispatcher);
    return true;
}

bool WindowSystemUp() { return dispatcher.load() != nullptr; }

bool IsWindowThread() {
    return dispatcher.load() != nullptr && std::this_thread::get_id() == windowThread;
}

MRESULT CallOnWindowThread(HWND hwnd, std::function<MRESULT(Window&)> fn) {
    auto window = Registry::Find(hwnd);
    if (!window) return nullptr;
    // Runs in place, since waiting here for an event that only this thread can deliver would never
    // end.
    if (IsWindowThread()) return fn(*window);
    Dispatcher* d = dispatcher.load();
    if (d == nullptr) return nullptr;
    auto completion = std::make_shared<Completion>();
    if (!window->AddPending(completion)) return nullptr;
    window.reset();  // the window may die while we wait; the registry decides at delivery
    auto run = [hwnd, fn = std::move(fn), completion] {
        auto w = Registry::Find(hwnd);
        MRESULT result = nullptr;
        // A completion that is already done means the sender has stopped waiting, so fn, which may
        // refer to the sender's locals, must not run.
        if (w && !completion->Done()) result = fn(*w);
        completion->Complete(result);
    };
    auto* event = new CallEvent(std::move(run), completion);
    HandOver(event);
    QCoreApplication::postEvent(d, event, Qt::HighEventPriority);
    MRESULT result = completion->Wait();
    if (auto w = Registry::Find(hwnd)) w->RemovePending(completion);
    return result;
}

// Has no window to register the completion with, so the wait ends only when fn has run or the
// event is deleted.
MRESULT CallOnWindowThread(std::function<MRESULT()> fn) {
    if (IsWindowThread()) return fn();
    Dispatcher* d = dispatcher.load();
    if (d == nullptr) return nullptr;
    auto completion = std::make_shared<Completion>();
    auto run = [fn = std::move(fn), completion] { completion->Complete(fn()); };
    auto* event = new CallEvent(std::move(run), completion);
    HandOver(event);
    QCoreApplication::postEvent(d, event, Qt::HighEventPriority);
    return completion->Wait();
}

// True means queued, not run: the window can still go away before its turn, and fn is then skipped
// without notice.
bool PostToWindowThread(HWND hwnd, std::function<void(Window&)> fn) {
    if (!Registry::Find(hwnd)) return false;
    return PostTask([hwnd, fn = std::move(fn)] {
        if (auto w = Registry::Find(hwnd)) fn(*w);
    });
}

bool PostTask(std::function<void()> fn) {
    Dispatcher* d = dispatcher.load();
    if (d == nullptr) return false;
    auto* event = new CallEvent(std::move(fn), nullptr);
    HandOver(event);
    QCoreApplication::postEvent(d, event, Qt::NormalEventPriority);
    return true;
}

void RepeatingTask::Deliver() {
    // With a pace of 16 ms and a last run 5 ms ago, 11 ms remain and a timer is set; after 16 ms
    // or more the task runs at once. A remainder of 10.2 ms is rounded up to 11, as rounding down
    // would run the task before its pace is over.
    const auto wait = lastRun_ + pace_ - std::chrono::steady_clock::now();
    if (wait <= std::chrono::steady_clock::duration::zero()) {
        RunNow();
        return;
    }
    // Still queued until then, so that asking again posts nothing.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    QTimer::singleShot(static_cast<int>(ms.count()), Qt::PreciseTimer, dispatcher.load(),
                       [this] { RunNow(); });
}

void RepeatingTask::RunNow() {
    // Cleared before run_, so a request made while the task is working is not lost.
    queued_ = false;  // a Queue() from now on queues another event
    lastRun_ = std::chrono::steady_clock::now();
    run_();
}

bool RepeatingTask::Queue() {
    Dispatcher* d = dispatcher.load();
    if (d == nullptr) return false;
    // Tested after the dispatcher, so a call made too early doesn't leave queued_ set with no
    // event to clear it. Of several threads asking at once, only the one that finds it false
    // posts.
    if (queued_.exchange(true)) return true;
    auto* event = new (*this) RepeatingEvent(*this);
    HandOver(event);
    QCoreApplication::postEvent(d, event, Qt::NormalEventPriority);
    return true;
}

}  // namespace pmwin

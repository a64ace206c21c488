/*
 * Keeps the process-wide tree of windows by handle, and the state of each window that other
 * threads may touch. Add publishes a window under a fresh handle and links it to its parent; Find
 * hands out shared references, so a window in use outlives its removal from the map. Remove
 * unlinks a whole subtree and then releases the senders still waiting on it. One registry mutex
 * guards the map and its child lists, while each window's mutex_ guards its position, destroyed
 * flag and waiting list.
 */
#include "platform/os2/win/window.h"

#include <algorithm>
#include <map>

#include "platform/os2/win/gui_thread.h"

namespace pmwin {
namespace {

struct Entry {
    std::shared_ptr<Window> window;
    std::vector<HWND> children;
};

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

// Use only with RegistryMutex held, iterators included.
std::map<HWND, Entry>& Windows() {
    static std::map<HWND, Entry> windows;
    return windows;
}

// Handles start above the pseudo windows and are never reused.
HWND nextHandle = 0x00010000;

}  // namespace

MRESULT Window::Proc(USHORT, MPARAM, MPARAM) { return nullptr; }

SWP Window::Position() const {
    std::lock_guard lock(mutex_);
    return pos_;
}

void Window::StorePosition(const SWP& swp) {
    std::lock_guard lock(mutex_);
    pos_ = swp;
    pos_.hwnd = handle_;
}

bool Window::AddPending(const std::shared_ptr<Completion>& c) {
    std::lock_guard lock(mutex_);
    if (destroyed_) return false;
    pending_.push_back(c);
    return true;
}

void Window::RemovePending(const std::shared_ptr<Completion>& c) {
    std::lock_guard lock(mutex_);
    std::erase(pending_, c);
}

size_t Window::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void Window::MarkDestroyed() {
    std::vector<std::shared_ptr<Completion>> waiting;
    {
        // Setting the flag and taking the list under one lock means a sender is either in the list
        // and completed below, or turned away by AddPending. Completion runs after the unlock
        // because RemovePending takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        destroyed_ = true;
        waiting.swap(pending_);
    }
    for (auto& c : waiting) c->Complete(nullptr);
}

void Window::NotifyOwner(USHORT code) {
    auto owner = Registry::Find(owner_);
    // A direct call, not a post: the owner has handled the notification when this returns.
    if (owner) owner->Proc(WM_CONTROL, MPFROM2SHORT(id_, code), MPFROMHWND(handle_));
}

HWND Registry::Add(std::shared_ptr<Window> window) {
    std::lock_guard lock(RegistryMutex());
    const HWND hwnd = nextHandle++;
    window->handle_ = hwnd;
    window->pos_.hwnd = hwnd;
    // Read before the move below empties the pointer.
    const HWND parent = window->parent_;
    Windows()[hwnd] = Entry{std::move(window), {}};
    auto it = Windows().find(parent);
    if (it != Windows().end()) it->second.children.push_back(hwnd);
    return hwnd;
}

std::shared_ptr<Window> Registry::Find(HWND hwnd) {
    std::lock_guard lock(RegistryMutex());
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second.window;
}

std::vector<std::shared_ptr<Window>> Registry::Remove(HWND hwnd) {
    std::vector<std::shared_ptr<Window>> removed;
    {
        std::lock_guard lock(RegistryMutex());
        std::vector<HWND> stack{hwnd};
        std::vector<HWND> order;
        while (!stack.empty()) {
            const HWND h = stack.back();
            stack.pop_back();
            auto it = Windows().find(h);
            if (it == Windows().end()) continue;
            order.push_back(h);
            for (HWND c : it->second.children) stack.push_back(c);
        }
        // Parents were collected before their children, so reversing puts children first: A with
        // children B and C, and D under B, is collected as A, C, B, D and removed as D, B, C, A.
        std::reverse(order.begin(), order.end());
        for (HWND h : order) {
            auto it = Windows().find(h);
            removed.push_back(it->second.window);
            const HWND parent = it->second.window->parent_;
            Windows().erase(it);
            auto p = Windows().find(parent);
            if (p != Windows().end()) std::erase(p->second.children, h);
        }
    }
    for (auto& w : removed) w->MarkDestroyed();
    return removed;
}

HWND Registry::ChildFromId(HWND parent, USHORT id) {
    std::lock_guard lock(RegistryMutex());
    auto it = Windows().find(parent);
    if (it == Windows().end()) return NULLHANDLE;
    for (HWND c : it->second.children) {
        auto child = Windows().find(c);
        if (child != Windows().end() && child->second.window->id_ == id) return c;
    }
    return NULLHANDLE;
}

HWND Registry::FromWidget(const QWidget* widget) {
    // Windows without a widget return null from Widget(), so a null argument would match one of
    // them.
    if (widget == nullptr) return NULLHANDLE;
    std::lock_guard lock(RegistryMutex());
    for (auto& [h, e] : Windows()) {
        if (e.window->Widget() == widget) return h;
    }
    return NULLHANDLE;
}

}  // namespace pmwin

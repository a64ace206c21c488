// A window of the window system: its handle, place in the tree, class procedure and the
// state other threads may read without the window thread (position, visibility).
//
// Window objects are made and destroyed on the window thread only. Other threads find them
// through the registry by handle and hold a shared reference while they use them; whatever
// touches a Qt widget runs on the window thread (gui_thread.h).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os2/win/pmwin.h"

namespace pmwin {

class Completion;

class Window {
public:
    Window(HWND parent, HWND owner, USHORT id) : parent_(parent), owner_(owner), id_(id) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return handle_; }
    HWND Parent() const { return parent_; }
    HWND Owner() const { return owner_; }
    USHORT Id() const { return id_; }

    // The class's window procedure; dialogs call their dialog procedure. Window thread only.
    virtual MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2);
    // The Qt widget that shows this window, or null (menus, destroyed windows).
    virtual QWidget* Widget() const { return nullptr; }
    // The widget a redraw of the window's background goes to.
    virtual QWidget* PaintWidget() const { return Widget(); }
    // Window text in code page 850. Window thread only.
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& text) { text_ = text; }

    // Position in the parent's coordinates, origin lower left; any thread.
    SWP Position() const;
    void StorePosition(const SWP& swp);

    // Sends from other threads that wait on this window; released with 0 when it dies.
    bool AddPending(const std::shared_ptr<Completion>& c);
    void RemovePending(const std::shared_ptr<Completion>& c);
    size_t PendingCount() const;
    void MarkDestroyed();

    // Sends a notification to the owner (WM_CONTROL) on the window thread.
    void NotifyOwner(USHORT code);

private:
    friend class Registry;
    HWND handle_ = 0;
    HWND parent_;
    HWND owner_;
    USHORT id_;
    std::string text_;

    mutable std::mutex mutex_;
    SWP pos_{};
    bool destroyed_ = false;
    std::vector<std::shared_ptr<Completion>> pending_;
};

// Handles to windows. Handles are never reused, so a handle of a dead window stays dead.
class Registry {
public:
    static HWND Add(std::shared_ptr<Window> window);
    static std::shared_ptr<Window> Find(HWND hwnd);
    // Removes the window and its children; returns them, children first.
    static std::vector<std::shared_ptr<Window>> Remove(HWND hwnd);
    // The first child of `parent` with this id, in creation order.
    static HWND ChildFromId(HWND parent, USHORT id);
    static HWND FromWidget(const QWidget* widget);
};

template <typename T>
std::shared_ptr<T> FindAs(HWND hwnd) {
    return std::dynamic_pointer_cast<T>(Registry::Find(hwnd));
}

}  // namespace pmwin

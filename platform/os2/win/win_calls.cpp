// Anchor blocks, message queues, sends and posts, and the window calls that read or change a
// window. Whatever touches a widget runs on the window thread; positions and system values
// are kept where any thread can read them without waiting for it, so that a thread holding a
// presentation space can still ask for them.
#include <QApplication>
#include <atomic>
#include <cstring>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/resources.h"
#include "platform/os2/win/surface.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/window.h"

using namespace pmwin;

namespace {

// Starts at 1 because 0 stands for a thread without an anchor.
std::atomic<LHANDLE> nextAnchor{1};
thread_local HAB threadAnchor = 0;
thread_local HMQ threadQueue = 0;

// Messages whose second parameter is a text the receiver reads: a post carries a copy.
bool CarriesText(USHORT msg) {
    return msg == LM_INSERTITEM || msg == LM_SETITEMTEXT || msg == MM_INSERTITEM;
}

MRESULT Bool(bool b) { return MRFROMSHORT(b ? TRUE : FALSE); }

// The capacity counts the terminating null: "Restore" into 5 bytes gives "Rest" and returns 4. A
// null buffer or a capacity below 1 is refused first, since capacity - 1 would otherwise wrap to a
// huge size.
SHORT CopyText(const std::string& text, SHORT capacity, char* buffer) {
    if (buffer == nullptr || capacity <= 0) return 0;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<SHORT>(n);
}

}  // namespace

// Anchors belong to threads: a repeated call on the same thread returns the anchor it already has,
// while another thread gets a number of its own.
HAB WinInitialize(USHORT) {
    if (threadAnchor != 0) return threadAnchor;
    StartWindowThread();
    threadAnchor = nextAnchor++;
    return threadAnchor;
}

// Accepts just the calling thread's own anchor. The queue handle is dropped with it, so that the
// thread can initialise again and create a new queue.
BOOL WinTerminate(HAB hab) {
    if (hab == 0 || hab != threadAnchor) return FALSE;
    threadAnchor = 0;
    threadQueue = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, SHORT) {
    if (hab == 0 || hab != threadAnchor || threadQueue != 0) return NULLHANDLE;
    // The handle is a token derived from the anchor, for example anchor 3 gives 0x4003. One queue
    // per thread: a second request fails until the first is destroyed.
    threadQueue = 0x4000 | hab;
    return threadQueue;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    if (hmq == 0 || hmq != threadQueue) return FALSE;
    threadQueue = 0;
    return TRUE;
}

// The parameters cross to the window thread as they are, so anything they point to must stay valid
// while the message is handled.
MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    return CallOnWindowThread(hwnd, [msg, mp1, mp2](Window& w) { return w.Proc(msg, mp1, mp2); });
}

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (CarriesText(msg) && mp2 != nullptr) {
        // The closure shares ownership of the copy, which keeps the text alive until Proc has run,
        // however soon the poster reuses its buffer. Messages not named in CarriesText pass mp2 as
        // a bare pointer, so a new message with a text has to be added there.
        auto text = std::make_shared<std::string>(static_cast<const char*>(mp2));
        return PostToWindowThread(
                   hwnd, [msg, mp1, text](Window& w) { w.Proc(msg, mp1, MPFROMP(text->c_str())); })
                   ? TRUE
                   : FALSE;
    }
    return PostToWindowThread(hwnd, [msg, mp1, mp2](Window& w) { w.Proc(msg, mp1, mp2); }) ? TRUE
                                                                                           : FALSE;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2) {
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}

HWND WinWindowFromID(HWND hwndParent, USHORT id) { return Registry::ChildFromId(hwndParent, id); }

BOOL WinIsWindow(HAB, HWND hwnd) { return Registry::Find(hwnd) ? TRUE : FALSE; }

// The answer travels back as an MRESULT and is unpacked here, so a call released with 0 because
// the window died reads as FALSE.
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    return SHORT1FROMMR(CallOnWindowThread(hwnd, [fEnable](Window& w) {
        QWidget* widget = w.Widget();
        if (widget == nullptr) return Bool(false);
        widget->setEnabled(fEnable != FALSE);
        return Bool(true);
    }));
}

// Qt reports a widget as disabled while one of its ancestors is, so a control in a disabled dialog
// gives FALSE even if it was never disabled itself.
BOOL WinIsWindowEnabled(HWND hwnd) {
    return SHORT1FROMMR(CallOnWindowThread(
        hwnd, [](Window& w) { return Bool(w.Widget() != nullptr && w.Widget()->isEnabled()); }));
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    return SHORT1FROMMR(CallOnWindowThread(hwnd, [fShow](Window& w) {
        QWidget* widget = w.Widget();
        if (widget == nullptr) return Bool(false);
        widget->setVisible(fShow != FALSE);
        return Bool(true);
    }));
}

// Visible in Qt's sense: the ancestors must be shown too, but a window merely covered by others
// still counts.
BOOL WinIsWindowVisible(HWND hwnd) {
    return SHORT1FROMMR(CallOnWindowThread(
        hwnd, [](Window& w) { return Bool(w.Widget() != nullptr && w.Widget()->isVisible()); }));
}

BOOL WinSetFocus(HWND, HWND hwndSetFocus) {
    return SHORT1FROMMR(CallOnWindowThread(hwndSetFocus, [](Window& w) {
        QWidget* widget = w.Widget();
        if (widget == nullptr || !widget->isEnabled()) return Bool(false);
        widget->setFocus(Qt::OtherFocusReason);
        return Bool(true);
    }));
}

// A focus widget that is not itself the widget of a registered window gives NULLHANDLE, as does
// having no focus at all.
HWND WinQueryFocus(HWND, BOOL) {
    return LONGFROMMR(CallOnWindowThread(
        [] { return MRFROMLONG(Registry::FromWidget(QApplication::focusWidget())); }));
}

SHORT WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer) {
    // Emptied before the call, so that the caller finds a terminated string even when the window
    // is gone and the closure never runs.
    if (pchBuffer != nullptr && cchBufferMax > 0) pchBuffer[0] = '\0';
    return static_cast<SHORT>(SHORT1FROMMR(CallOnWindowThread(hwnd, [=](Window& w) {
        return MRFROMSHORT(static_cast<USHORT>(CopyText(w.Text(), cchBufferMax, pchBuffer)));
    })));
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    // Copied before crossing threads, so the closure does not depend on the caller's buffer; null
    // is taken as an empty text.
    std::string text = pszText != nullptr ? pszText : "";
    return SHORT1FROMMR(CallOnWindowThread(hwnd, [text](Window& w) {
        w.SetText(text);
        return Bool(true);
    }));
}

BOOL WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PCSZ pszText) {
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

SHORT WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer) {
    return WinQueryWindowText(WinWindowFromID(hwndDlg, idItem), cchBufferMax, pchBuffer);
}

// Answers on the calling thread from the stored position, without a trip to the window thread. The
// desktop has no registry entry, so its size comes from the system values; SWP lists the height
// before the width.
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    if (pswp == nullptr) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        *pswp = SWP{0,
                    static_cast<SHORT>(SystemValue(SV_CYSCREEN)),
                    static_cast<SHORT>(SystemValue(SV_CXSCREEN)),
                    0,
                    0,
                    0,
                    HWND_DESKTOP};
        return TRUE;
    }
    auto window = Registry::Find(hwnd);
    if (!window) return FALSE;
    *pswp = window->Position();
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    SWP swp{};
    if (prclDest == nullptr || !WinQueryWindowPos(hwnd, &swp)) return FALSE;
    *prclDest = RECTL{0, 0, swp.cx, swp.cy};
    return TRUE;
}

// Each argument counts only if its flag is set, so a caller that just moves a window may pass 0
// for the size.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     USHORT fs) {
    return SHORT1FROMMR(CallOnWindowThread(hwnd, [=](Window& w) {
        QWidget* widget = w.Widget();
        if (widget == nullptr) return Bool(false);
        if (auto* dialog = dynamic_cast<DialogWindow*>(&w)) {
            if ((fs & SWP_SIZE) != 0) dialog->SizeFrame(cx, cy);
            if ((fs & SWP_MOVE) != 0) dialog->MoveFrame(x, y);
            if ((fs & SWP_MINIMIZE) != 0) widget->showMinimized();
            if ((fs & SWP_MAXIMIZE) != 0) widget->showMaximized();
            if ((fs & SWP_RESTORE) != 0) widget->showNormal();
        } else if (auto* control = dynamic_cast<ControlWindow*>(&w)) {
            // Starting from the current rectangle lets a move keep the size and a resize keep the
            // lower left corner. With a control at (10, 20) of 100 by 30, a move to (40, 50) gives
            // 40, 50, 140, 80, and a size of 60 by 12 in the same call then gives 40, 50, 100, 62.
            SWP now = control->Position();
            RECTL r{now.x, now.y, now.x + now.cx, now.y + now.cy};
            if ((fs & SWP_MOVE) != 0) r = RECTL{x, y, x + now.cx, y + now.cy};
            if ((fs & SWP_SIZE) != 0) r = RECTL{r.xLeft, r.yBottom, r.xLeft + cx, r.yBottom + cy};
            // Positions count up from the lower left and Qt's count down from the top, so placing
            // needs the height of the parent's surface. Without such a parent the control stays
            // put and the flags below still apply.
            auto p = FindAs<DialogWindow>(control->Parent());
            if (p && p->SurfaceRef()) control->Place(r, p->SurfaceRef()->Height());
        }
        if ((fs & SWP_SHOW) != 0) widget->show();
        // Comes after the show, so hiding wins when both flags are given.
        if ((fs & SWP_HIDE) != 0) widget->hide();
        // Only the two ends of the stacking order are acted on; a sibling's handle as
        // hwndInsertBehind leaves the order unchanged.
        if ((fs & SWP_ZORDER) != 0 && hwndInsertBehind == HWND_TOP) widget->raise();
        if ((fs & SWP_ZORDER) != 0 && hwndInsertBehind == HWND_BOTTOM) widget->lower();
        if ((fs & SWP_ACTIVATE) != 0) {
            widget->raise();
            widget->activateWindow();
        }
        return Bool(true);
    }));
}

LONG WinQuerySysValue(HWND, SHORT iSysValue) { return SystemValue(iSysValue); }

HPOINTER WinLoadPointer(HWND, HMODULE hmod, USHORT idres) {
    // Icons are looked up among the program's own resources only, so a module handle other than 0
    // finds nothing.
    if (hmod != 0) return NULLHANDLE;
    auto image = FindIconResource(idres);
    return image ? AddPointer(*image) : NULLHANDLE;
}

BOOL WinDestroyPointer(HPOINTER hptr) { return RemovePointer(hptr) ? TRUE : FALSE; }

HPOINTER WinQuerySysPointer(HWND, SHORT iptr, BOOL) {
    return SystemPointer(static_cast<USHORT>(iptr));
}

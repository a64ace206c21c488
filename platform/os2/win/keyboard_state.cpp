// The state of the keys WinGetKeyState answers for, kept by an event filter on the whole
// application: it sees every key event before the widget it goes to, so that a control's
// notification sent during a key press finds the key down.
#include <QApplication>
#include <QKeyEvent>
#include <atomic>

#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/handover.h"
#include "platform/os2/win/pmwin.h"

namespace pmwin {
namespace {

std::atomic<bool> newlineDown{false};
std::atomic<bool> enterDown{false};

class KeyWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        TakeOver(event);  // the window system's own events come here first from other threads
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool down = type == QEvent::KeyPress;
            if (!key->isAutoRepeat() || down) {
                if (key->key() == Qt::Key_Return) newlineDown = down;
                if (key->key() == Qt::Key_Enter) enterDown = down;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void WatchKeys() {
    static KeyWatch* watch = nullptr;
    if (watch != nullptr) return;
    watch = new KeyWatch;
    QApplication::instance()->installEventFilter(watch);
}

}  // namespace pmwin

SHORT WinGetKeyState(HWND, LONG vkey) {
    const bool down =
        (vkey == VK_NEWLINE && pmwin::newlineDown) || (vkey == VK_ENTER && pmwin::enterDown);
    return static_cast<SHORT>(down ? 0x8000 : 0);
}

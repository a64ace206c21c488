/*
 * Puts a test's own function behind a real dialog procedure and lends it a second thread, screen
 * images and pixel reads. Run queues the handler and opens the dialog; TestProc ties the handler
 * to the window handle at the first message and forwards later messages to it. The suite set-up
 * has to come first, since it creates the message queue and registers the dialogs and the icon
 * that Run refers to by number. The two handler containers have no lock and belong to the window
 * thread.
 */
#include "tests/pmwin/pm_fixture.h"

#include "platform/os2/win/gui_thread.h"

#include <QPalette>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

// Under the leak checker: fontconfig keeps its caches until the process ends and Qt does not
// free them, which is no fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace pmtest {
namespace {

// Handlers waiting for their dialog's first message, and those bound to a window.
std::vector<Handler> unbound;
std::map<HWND, Handler> bound;

// The first message from an unknown window claims the handler pushed last. For a nested dialog
// that is the inner one, as the outer handler was already moved to bound when its own first
// message came. With none waiting, the message gets the default treatment.
MRESULT TestProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    auto it = bound.find(hwnd);
    if (it == bound.end()) {
        if (unbound.empty()) return WinDefDlgProc(hwnd, msg, mp1, mp2);
        it = bound.emplace(hwnd, unbound.back()).first;
        unbound.pop_back();
    }
    // A copy is called, so a handler that keeps state between messages must capture it by
    // reference; changes to values held inside the copy are lost after each message.
    Handler h = it->second;
    return h(hwnd, msg, mp1, mp2);
}

// Eight strings of eight characters, matching the 8, 8 given to RegisterIconResource; change both
// together.
const char* const kIconRows[] = {
    "cccccccc", "cccccccc", "cccccccc", "ccc99ccc", "ccc99ccc", "cccccccc", "cccccccc", "cccccccc",
};

}  // namespace

HAB PmTest::hab_ = 0;
HMQ PmTest::hmq_ = 0;

// One static object serves both the registration and the layout test, so expected positions are
// computed from the same numbers the dialog was built with.
const DlgTemplate& TestDialogTemplate() {
    constexpr ULONG Button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    constexpr ULONG Text = SS_TEXT | DT_LEFT | DT_TOP | WS_VISIBLE;
    static const DlgTemplate t{
        .id = kTestDialog,
        .title = "Test dialog",
        .x = 20,
        .y = 30,
        .cx = 300,
        .cy = 180,
        .style = FS_BORDER,
        .frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_BORDER,
        .items = {
            {WC_STATIC, "Banner text", kBannerId, 60, 166, 200, 8,
             SS_TEXT | DT_CENTER | WS_VISIBLE},
            {WC_BUTTON, "OK", kOkId, 120, 100, 50, 14, Button | BS_DEFAULT},
            {WC_BUTTON, "Cancel", kCancelId, 175, 100, 50, 14, Button},
            {WC_BUTTON, "~Quit", kQuitId, 230, 100, 50, 14, Button},
            {WC_LISTBOX, "", kLogId, 120, 120, 170, 40, LS_HORZSCROLL | WS_TABSTOP | WS_VISIBLE,
             "10.System Monospaced"},
            {WC_LISTBOX, "", kDriveListId, 90, 150, 22, 20, WS_TABSTOP | WS_VISIBLE},
            {WC_STATIC, "Password:", 114, 120, 86, 50, 8, Text},
            {WC_ENTRYFIELD, "", kPasswordId, 175, 86, 80, 8,
             ES_LEFT | ES_UNREADABLE | ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE},
            {WC_ENTRYFIELD, "", kNameId, 175, 72, 100, 8, ES_LEFT | WS_TABSTOP | WS_VISIBLE},
            {WC_STATIC, "#77", kIconId, 260, 150, 16, 15, SS_ICON | WS_VISIBLE},
        }};
    return t;
}

void PmTest::SetUpTestSuite() {
    // The last argument 0 keeps a platform already chosen in the environment. Qt reads the
    // variable when the application object is built, so it is set before anything else.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The test framework calls this once for each suite derived from PmTest, while the handles are
    // shared by them; a non-zero hab_ means the work is done.
    if (hab_ != 0) return;
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    RegisterDialogResource(TestDialogTemplate());
    RegisterDialogResource(
        DlgTemplate{.id = kInnerDialog,
                    .title = "Inner",
                    .x = 60,
                    .y = 60,
                    .cx = 120,
                    .cy = 50,
                    .style = FS_DLGBORDER,
                    .frameFlags = FCF_DLGBORDER,
                    .items = {{WC_BUTTON, "~Yes", 6, 10, 4, 40, 14,
                               BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE}}});
    RegisterIconResource(kIconResource, 8, 8, kIconRows);
}

USHORT PmTest::Run(USHORT id, Handler handler, HWND owner, PVOID params) {
    // Queued before WinDlgBox because the dialog's first messages arrive inside that call.
    unbound.push_back(std::move(handler));
    return WinDlgBox(HWND_DESKTOP, owner, TestProc, 0, id, params);
}

void PmTest::OnWindowThread(const std::function<void()>& fn) {
    // Through the window system's own call, whose hand-over ThreadSanitizer is told of.
    pmwin::CallOnWindowThread([&fn]() -> MRESULT {
        fn();
        return nullptr;
    });
}

// The queue is created and destroyed on the new thread itself, since it belongs to the thread that
// makes it. A fatal assertion in body returns from body alone, so the two clean-up calls still
// run. The caller has to join the thread.
std::thread PmTest::Worker(std::function<void()> body) {
    return std::thread([body = std::move(body)] {
        const HAB hab = WinInitialize(0);
        const HMQ hmq = WinCreateMsgQueue(hab, 0);
        body();
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
}

QImage PmTest::Grab(HWND hwnd) {
    QWidget* w = pmwin::WidgetOf(hwnd);
    return w != nullptr ? w->grab().toImage() : QImage();
}

QRgb PmTest::DialogBackground() { return QApplication::palette().color(QPalette::Window).rgba(); }

// Turns the y axis over in logical pixels, then scales to device pixels. With an image 400 pixels
// high at ratio 2, h is 200, so y = 0 reads row 398 and y = 199 reads row 0.
QRgb PixelAt(const QImage& image, int x, int y) {
    const qreal dpr = image.devicePixelRatio();
    const int h = qRound(image.height() / dpr);
    return image.pixel(qRound(x * dpr), qRound((h - 1 - y) * dpr)) | 0xFF000000;
}

}  // namespace pmtest

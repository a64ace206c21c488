/*
 * Runs a dialog window on top of a Qt dialog widget. Qt's events are turned into window messages,
 * which go to the program's procedure and, if it has none or passes them on, to the default
 * handling here. What the program paints lands in a surface, which the widget, or a scrolled page
 * inside it when the screen is too small, copies to the screen. Positions are kept with the origin
 * at the lower left and converted wherever they meet Qt. A modal run lasts until Dismiss stores a
 * result and ends its event loop.
 */
#include "platform/os2/win/dialog_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/lock_within.h"
#include "platform/os2/win/pmgpi.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/resources.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/text_cp850.h"

namespace pmwin {
namespace {

// How long a paint waits for a presentation space held by another thread before it tries
// again later.
constexpr std::chrono::milliseconds kPaintLockWait{20};

// The dialogs in their modal run, innermost last (window thread only).
std::vector<DialogWindow*> modalRuns;

// Finds the letter after the first single "&", in upper case: "&Save" gives S, and "R&&D &x" gives
// X, because a doubled "&" stands for the character itself and is skipped. A "&" at the very end
// counts for nothing, and a text without a mnemonic gives a null character.
QChar MnemonicOf(const QString& qtText) {
    for (int i = 0; i + 1 < qtText.size(); ++i) {
        if (qtText[i] != QLatin1Char('&')) continue;
        if (qtText[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return qtText[i + 1].toUpper();
    }
    return {};
}

}  // namespace

DialogWindow::~DialogWindow() = default;

// A program's procedure sees each message first and alone; the defaults then apply only when it
// calls WinDefDlgProc, which leads to DefaultProc.
MRESULT DialogWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (proc_ != nullptr) return proc_(Handle(), msg, mp1, mp2);
    return DefaultProc(msg, mp1, mp2);
}

MRESULT DialogWindow::DefaultProc(USHORT msg, MPARAM mp1, MPARAM /*mp2*/) {
    switch (msg) {
        case WM_COMMAND:
            // The command's id becomes the dialog's result, so an unhandled button with id 5 ends
            // the dialog with 5.
            Dismiss(SHORT1FROMMP(mp1));
            return nullptr;
        case WM_SYSCOMMAND:
            SendSystemCommand(SHORT1FROMMP(mp1));
            return nullptr;
        case WM_CLOSE:
            // Closing is posted on as a cancel command, so a procedure that handles only
            // WM_COMMAND still learns of it and can keep the dialog open.
            WinPostMsg(Handle(), WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return nullptr;
        case WM_SETICON:
            SetIcon(LONGFROMMP(mp1));
            return MRFROMSHORT(TRUE);
        case WM_QUERYICON:
            return MRFROMLONG(icon_);
        case WM_PAINT: {
            RECTL update{};
            const HPS hps = WinBeginPaint(Handle(), NULLHANDLE, &update);
            WinFillRect(hps, &update, SYSCLR_DIALOGBACKGROUND);
            WinEndPaint(hps);
            return nullptr;
        }
        default:
            return nullptr;
    }
}

QWidget* DialogWindow::Widget() const { return widget_.data(); }

// Controls are created on this widget and the surface is painted on it, so both scroll together
// when there is a page.
QWidget* DialogWindow::ClientWidget() const { return page_ ? page_.data() : widget_.data(); }

// Decides once, at creation, whether the dialog needs scrolling. It must run before the controls
// are made, because they take ClientWidget as their parent. With 768 pixels of room and a title
// bar of 20, a height of 748 still fits and 749 gets a scroll area.
void DialogWindow::ScrollIfTooLarge(int width, int height) {
    const QScreen* screen = widget_->screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    if (width <= room.width() && height + TitleHeight() <= room.height()) return;
    auto* scroll = new QScrollArea(widget_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page keeps its full size, as the controls stand at fixed pixel positions on it.
    scroll->setWidgetResizable(false);
    auto* page = new DialogPage(widget_);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(widget_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    page_ = page;
    // The control with the focus is scrolled into view, as Tab moves it.
    QObject::connect(qApp, &QApplication::focusChanged, scroll,
                     [scroll, page](QWidget*, QWidget* now) {
                         // The signal reports each focus change in the application, and null when
                         // no widget has the focus, so only widgets on this page may scroll it.
                         if (now != nullptr && page->isAncestorOf(now))
                             scroll->ensureWidgetVisible(now, 8, 8);
                     });
}

// Sets the widget's size for a surface of the given size. Only a dialog with a sizing border and
// no page stays resizable.
void DialogWindow::FitPage(int width, int height) {
    if (!page_) {
        if ((frameFlags_ & FCF_SIZEBORDER) != 0) {
            widget_->resize(width, height);
        } else {
            widget_->setFixedSize(width, height);
        }
        return;
    }
    page_->setFixedSize(width, height);
    const QRect room = widget_->screen()->availableGeometry();
    const int bar = widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for a scroll bar is added both ways, so that needing one bar does not force the other.
    // A page of 1200 by 700 with bars of 16, in a room of 1024 by 768 with a title of 20, gives
    // 1024 by 716: the lower bar takes 16 and all 700 rows still show.
    const QSize fitted(std::min(width + bar, room.width()),
                       std::min(height + bar, room.height() - TitleHeight()));
    widget_->setFixedSize(fitted);
}

std::string DialogWindow::Text() const {
    return widget_ ? ToCp850(widget_->windowTitle()) : std::string();
}

void DialogWindow::SetText(const std::string& text) {
    if (widget_) widget_->setWindowTitle(FromCp850(text.c_str()));
}

// The system value stands in for the real title bar's height, and all conversions here use it, so
// that they agree with each other.
int DialogWindow::TitleHeight() const {
    return (frameFlags_ & FCF_TITLEBAR) != 0 ? SystemValue(SV_CYTITLEBAR) : 0;
}

// The surface has to exist before FitPage and MoveFrame are called, as MoveFrame does nothing
// without it, and the scroll area must be decided before FitPage chooses which widget to size.
void DialogWindow::CreateWidget(QWidget* ownerWidget, const QString& title, int x, int y, int width,
                                int height) {
    Qt::WindowFlags flags = Qt::Dialog;
    if ((frameFlags_ & FCF_TITLEBAR) == 0) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint drops Qt's default title bar buttons, leaving just those the frame
        // flags ask for.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((frameFlags_ & FCF_SYSMENU) != 0)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((frameFlags_ & FCF_MINBUTTON) != 0) flags |= Qt::WindowMinimizeButtonHint;
        if ((frameFlags_ & FCF_MAXBUTTON) != 0) flags |= Qt::WindowMaximizeButtonHint;
    }
    widget_ = new DialogWidget(this, ownerWidget, flags);
    widget_->setWindowTitle(title);
    widget_->setWindowModality(Qt::ApplicationModal);
    // The surface covers the whole widget, so Qt need not clear the background before a paint.
    widget_->setAttribute(Qt::WA_OpaquePaintEvent);
    widget_->setFont(DialogFont());
    if ((style_ & WS_DISABLED) != 0) widget_->setEnabled(false);
    {
        // This mutex guards the pointer to the surface; the picture inside has a mutex of its own,
        // which PaintSurface takes.
        std::lock_guard lock(surfaceMutex_);
        surface_ = std::make_shared<Surface>(width, height, widget_->devicePixelRatioF(),
                                             *ColourOf(SYSCLR_DIALOGBACKGROUND));
    }
    ScrollIfTooLarge(width, height);
    FitPage(width, height);
    MoveFrame(x, y);
}

// Shows the dialog and handles events until Dismiss ends the loop. A dialog dismissed earlier, as
// during WM_INITDLG, is never shown and its stored result is returned.
USHORT DialogWindow::RunModal() {
    if (dismissed_ || !widget_) return result_;
    widget_->show();
    QEventLoop loop;
    loop_ = &loop;
    modalRuns.push_back(this);
    loop.exec();
    std::erase(modalRuns, this);
    // The loop is a local object, so the pointer to it must not outlast this call; a null also
    // tells Dismiss that there is no loop to end.
    loop_ = nullptr;
    return result_;
}

void DialogWindow::Dismiss(USHORT result) {
    // A dialog's run ends only after the runs begun inside it: those are
    // dismissed first, as cancelled, so that a dialog ended by the program
    // (a stop from outside) does not wait for a question open above it.
    const auto at = std::find(modalRuns.begin(), modalRuns.end(), this);
    // With runs A, B and C open, dismissing A dismisses C, then B, then A. The iterators stay
    // valid because Dismiss removes nothing from the list; each RunModal takes out its own entry
    // later. A dialog that is not in its run is not in the list and has no inner runs to end.
    if (at != modalRuns.end())
        for (auto inner = modalRuns.end() - 1; inner != at; --inner)
            if (!(*inner)->dismissed_) (*inner)->Dismiss(DID_CANCEL);
    // Result and flag are set before the loop is told to exit, as RunModal reads them afterwards
    // or, if the run has not begun, at its start.
    result_ = result;
    dismissed_ = true;
    if (widget_) widget_->hide();
    if (loop_ != nullptr) loop_->exit(0);
}

void DialogWindow::SetIcon(HPOINTER icon) {
    icon_ = icon;
    if (widget_) widget_->setWindowIcon(QIcon(PointerPixmap(icon)));
}

// Stores where the frame is, measured from the bottom of the screen: on a screen 768 high, a frame
// at y 100 with a surface of 300 and a title of 20 gets y = 768 - 100 - 320 = 348. The size comes
// from the surface, so a scrolled dialog still reports its full size.
void DialogWindow::UpdatePosition() {
    if (!widget_ || !surface_) return;
    const QRect frame = widget_->frameGeometry();
    const int frameHeight = surface_->Height() + TitleHeight();
    SWP swp = Position();
    swp.x = static_cast<SHORT>(frame.x());
    swp.y = static_cast<SHORT>(SystemValue(SV_CYSCREEN) - frame.y() - frameHeight);
    swp.cx = static_cast<SHORT>(surface_->Width());
    swp.cy = static_cast<SHORT>(frameHeight);
    // Minimized is asked first, because a widget can be minimized and maximized at once.
    swp.fs = minimized_ ? SWP_MINIMIZE : widget_->isMaximized() ? SWP_MAXIMIZE : 0;
    StorePosition(swp);
}

// The reverse of UpdatePosition: y 348 with a frame 320 high on a screen of 768 gives Qt's y 100.
// The position is then read back from the widget, so that the stored one is where the window went,
// not where it was asked to go.
void DialogWindow::MoveFrame(int x, int y) {
    if (!widget_ || !surface_) return;
    const int frameHeight = surface_->Height() + TitleHeight();
    QPoint place(x, SystemValue(SV_CYSCREEN) - y - frameHeight);
    if (page_) {
        // Shown smaller than it is: the window goes where all of it is on the screen.
        const QRect room = widget_->screen()->availableGeometry();
        // QRect's right and bottom are the last pixels inside, hence the + 1. std::clamp needs its
        // lower bound not above its upper one, which holds because FitPage has already limited the
        // window to the room less the title bar; it must therefore run first.
        place = QPoint(std::clamp(place.x(), room.left(), room.right() + 1 - widget_->width()),
                       std::clamp(place.y(), room.top() + TitleHeight(),
                                  room.bottom() + 1 - widget_->height()));
    }
    widget_->move(place);
    UpdatePosition();
}

// Takes the size of the whole frame, so the title bar comes off the height; what is left is at
// least 1 by 1. The old position is read first, because moves during the resizing would store
// another. The lower left corner stays in place, and the upper edge moves.
void DialogWindow::SizeFrame(int cx, int cy) {
    if (!widget_ || !surface_) return;
    const SWP before = Position();
    const int height = std::max(1, cy - TitleHeight());
    const int width = std::max(1, cx);
    {
        // Built before the lock is taken, to hold it only for the exchange. The old picture is not
        // copied, and whoever still holds the old surface keeps it alive.
        auto fresh = std::make_shared<Surface>(width, height, widget_->devicePixelRatioF(),
                                               *ColourOf(SYSCLR_DIALOGBACKGROUND));
        std::lock_guard lock(surfaceMutex_);
        surface_ = std::move(fresh);
    }
    FitPage(width, height);
    MoveFrame(before.x, before.y);
    ClientWidget()->update();
}

void DialogWindow::SendSystemCommand(USHORT command) {
    if (!widget_) return;
    switch (command) {
        case SC_CLOSE:
            // Posted, not carried out here, so that the procedure can answer WM_CLOSE in its own
            // way.
            WinPostMsg(Handle(), WM_CLOSE, nullptr, nullptr);
            break;
        case SC_MINIMIZE:
            // A frame without the button refuses the command too, however it was sent.
            if ((frameFlags_ & FCF_MINBUTTON) != 0) widget_->showMinimized();
            break;
        case SC_MAXIMIZE:
            if ((frameFlags_ & FCF_MAXBUTTON) != 0) widget_->showMaximized();
            break;
        case SC_RESTORE:
            widget_->showNormal();
            break;
        case SC_MOVE:
            // Qt has no window handle until the native window is made, and the platform may
            // decline the move; both end in the message.
            if (QWindow* w = widget_->windowHandle(); w == nullptr || !w->startSystemMove())
                std::fprintf(stderr, "pmwin: the window manager does not move this window\n");
            break;
        case SC_TASKMANAGER:
            std::fprintf(stderr, "pmwin: there is no task manager on this system\n");
            break;
        default:
            break;
    }
}

DialogWidget::DialogWidget(DialogWindow* window, QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), window_(window) {}

void DialogWidget::paintEvent(QPaintEvent* event) {
    // A dialog shown in a scroll area paints its page instead.
    if (window_ != nullptr && window_->ClientWidget() == this) PaintSurface(this, event->region());
}

// Works in two steps: an invalid surface is first brought up to date by the procedure through
// WM_PAINT, then the asked region is copied to the target. The target is the dialog widget or its
// page.
void DialogWidget::PaintSurface(QWidget* target, const QRegion& region) {
    if (window_ == nullptr) return;
    if (window_->SurfaceRef()->IsInvalid() && !inPaint_) {
        // Keeps a repaint that arrives while the procedure is still painting from sending a second
        // WM_PAINT inside the first.
        inPaint_ = true;
        const int begun = window_->PaintsBegun();
        window_->Proc(WM_PAINT, nullptr, nullptr);
        inPaint_ = false;
        // A procedure that did not paint leaves nothing to repaint either.
        if (window_->PaintsBegun() == begun) window_->SurfaceRef()->TakeInvalid();
    }
    // Fetched anew after WM_PAINT, as the procedure may have resized the dialog and so replaced
    // the surface. It is declared before the lock, so the mutex is released before the surface can
    // go.
    auto surface = window_->SurfaceRef();
    std::unique_lock lock(surface->mutex, std::defer_lock);
    if (!LockWithin(lock, kPaintLockWait)) {
        // The window thread does not wait for as long as another thread draws: after 20 ms it
        // gives up and asks for a new paint 10 ms later. With the target as context, the call is
        // dropped if the widget is deleted first.
        QTimer::singleShot(10, target, [target] { target->update(); });
        return;
    }
    QPainter painter(target);
    // Rectangle by rectangle: what is to be painted is the dialog less its opaque controls,
    // and against a clip of many rectangles Qt blends an image in pieces on threads it starts
    // for the purpose.
    for (const QRect& part : region) {
        painter.setClipRect(part);
        painter.drawImage(QPoint(0, 0), surface->Image());
    }
    // The clip still holds the last rectangle and would cut off the border.
    painter.setClipping(false);
    if ((window_->FrameFlags() & FCF_TITLEBAR) == 0) {
        // Without a title bar the window manager draws no frame: draw the dialog border.
        const int t = SystemValue(SV_CXDLGFRAME);
        const QRect r = target->rect();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), t), palette().light());
        painter.fillRect(QRect(r.left(), r.top(), t, r.height()), palette().light());
        // QRect's bottom is the last row inside: at a height of 100 and a border of 4 it is 99,
        // and the strip covers rows 96 to 99. The dark sides are painted last and win the corners
        // they share with the light ones.
        painter.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), palette().dark());
        painter.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), palette().dark());
    }
}

// Expects the letter in upper case, as MnemonicOf returns it. Buttons on a scrolled page are found
// too, since the search goes through all descendants; the first visible, enabled match is clicked.
// The answer tells the caller whether the key was used.
bool DialogWidget::PressMnemonic(QChar letter) {
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->isVisible() && b->isEnabled() && MnemonicOf(b->text()) == letter) {
            b->click();
            return true;
        }
    }
    return false;
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    if (window_ == nullptr) return;
    const HWND hwnd = window_->Handle();
    // Shift and the keypad flag are left out, so they do not stop a key from matching.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
        case Qt::Key_Escape:
            // Sent whether or not the dialog has a cancel button.
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused button takes Enter ahead of the default one. If it is disabled, the key is
            // used up and the default button is not pressed in its place.
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
                if (focused->isEnabled()) focused->click();
                event->accept();
                return;
            }
            for (QPushButton* b : findChildren<QPushButton*>()) {
                if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                    b->click();
                    break;
                }
            }
            event->accept();
            return;
        }
        case Qt::Key_F4:
            // Alt+F4 closes as the title bar's Close does, also where no window manager
            // takes the key first.
            if (mods == Qt::AltModifier) {
                WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Space:
            if (mods == Qt::AltModifier && window_->SystemMenu() != 0) {
                ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // OS/2 takes a bare mnemonic letter too, unless the focus is in a text field.
    if (mods == 0 && !event->text().isEmpty() && event->text().at(0).isLetterOrNumber() &&
        qobject_cast<QLineEdit*>(focusWidget()) == nullptr) {
        // A shifted letter counts as well, and both sides are compared in upper case.
        if (PressMnemonic(event->text().at(0).toUpper())) {
            event->accept();
            return;
        }
    }
    // QDialog's own handler is passed by on purpose of order: it would act on Escape and Enter
    // itself, without a message to the procedure.
    QWidget::keyPressEvent(event);
}

// The widget never closes by itself. Qt's request is refused and WM_CLOSE posted; by default that
// becomes a cancel command, which reaches Dismiss and hides the widget.
void DialogWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (window_ != nullptr) WinPostMsg(window_->Handle(), WM_CLOSE, nullptr, nullptr);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (window_ != nullptr && window_->SystemMenu() != 0) ShowSystemMenu(event->globalPos());
}

// Runs the menu until the user chooses or leaves it. A choice is posted as WM_SYSCOMMAND with the
// id that FillSystemMenu stored in the action; leaving the menu gives a null action and posts
// nothing.
void DialogWidget::ShowSystemMenu(const QPoint& globalPos) {
    QMenu menu(this);
    const HWND hwnd = window_->Handle();
    if (!FillSystemMenu(hwnd, menu)) return;
    QAction* chosen = menu.exec(globalPos);
    if (chosen != nullptr && Registry::Find(hwnd)) {
        WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(static_cast<USHORT>(chosen->data().toUInt())),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }
}

// Goes from the dialog to its menu bar, and from the bar's first item to the pull-down whose items
// it copies. It returns false, with nothing added, when a link of that chain is missing.
bool FillSystemMenu(HWND dialog, QMenu& menu) {
    auto window = FindAs<DialogWindow>(dialog);
    if (!window) return false;
    auto bar = FindAs<MenuWindow>(window->SystemMenu());
    if (!bar || bar->Items().empty()) return false;
    auto pulldown = FindAs<MenuWindow>(bar->Items().front().item.hwndSubMenu);
    if (!pulldown) return false;
    const ULONG flags = window->FrameFlags();
    const bool minimized = window->Minimized();
    const bool maximized = window->Widget() != nullptr && window->Widget()->isMaximized();
    for (const MenuWindow::Item& item : pulldown->Items()) {
        if ((item.item.afStyle & MIS_SEPARATOR) != 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(MnemonicText(item.text.c_str()));
        action->setData(item.item.id);
        // The program's own setting comes first, and the cases below can only take away: an item
        // it disabled stays disabled in each window state. In a minimized window Restore is open
        // while Minimize and Move are not.
        bool enabled = (item.item.afAttribute & MIA_DISABLED) == 0;
        switch (item.item.id) {
            case SC_RESTORE:
                enabled = enabled && (minimized || maximized);
                break;
            case SC_MINIMIZE:
                enabled = enabled && !minimized && (flags & FCF_MINBUTTON) != 0;
                break;
            case SC_MAXIMIZE:
                enabled = enabled && !maximized && (flags & FCF_MAXBUTTON) != 0;
                break;
            case SC_SIZE:
                enabled = enabled && (flags & FCF_SIZEBORDER) != 0;
                break;
            case SC_MOVE:
                enabled = enabled && !minimized;
                break;
            default:
                break;
        }
        action->setEnabled(enabled);
    }
    return true;
}

void DialogWidget::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || window_ == nullptr) return;
    const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
    // Maximizing alone ends here; the procedure hears only of changes into or out of the minimized
    // state.
    if (minimized == window_->Minimized()) return;
    // Set before UpdatePosition, which reads it to choose the stored state.
    window_->SetMinimized(minimized);
    window_->UpdatePosition();
    SWP swp = window_->Position();
    swp.fs = minimized ? SWP_MINIMIZE : SWP_RESTORE;
    // Called directly, not posted, because the message carries a pointer to a local SWP that is
    // valid only during the call.
    window_->Proc(WM_MINMAXFRAME, MPFROMP(&swp), nullptr);
    if (!minimized) {
        auto surface = window_->SurfaceRef();
        // The whole surface is marked invalid, so the next paint asks the procedure to draw
        // everything again.
        surface->Invalidate(QRect(0, 0, surface->Width(), surface->Height()));
        window_->ClientWidget()->update();
    }
}

void DialogWidget::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (window_ != nullptr) window_->UpdatePosition();
}

// The position is read again once the window is shown, and the first paint is made to go through
// the procedure.
void DialogWidget::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (window_ == nullptr) return;
    window_->UpdatePosition();
    auto surface = window_->SurfaceRef();
    surface->Invalidate(QRect(0, 0, surface->Width(), surface->Height()));
    // A scrolled page is a widget of its own and needs its own repaint request.
    if (window_->ClientWidget() != this) window_->ClientWidget()->update();
}

// The page leaves painting to the dialog widget, which holds the window pointer and the guard
// against nested paints.
void DialogPage::paintEvent(QPaintEvent* event) { dialog_->PaintSurface(this, event->region()); }

}  // namespace pmwin

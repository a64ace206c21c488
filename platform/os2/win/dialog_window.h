// A dialog: the frame window made from a template, its dialog procedure, its background
// surface and its modal run.
//
// Keys and the window manager never end the dialog themselves: Esc becomes WM_COMMAND with
// DID_CANCEL, the title bar's close becomes WM_CLOSE (which WinDefDlgProc turns into the same
// command), and only WinDismissDlg ends the modal run.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QMenu>
#include <memory>

#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/surface.h"
#include "platform/os2/win/window.h"

namespace pmwin {

class DialogWidget;

// Fills a Qt menu with the items of the dialog's system menu pull-down, enabled as the
// dialog's state allows; false when the dialog has no system menu.
bool FillSystemMenu(HWND dialog, QMenu& menu);

class DialogWindow : public Window {
public:
    DialogWindow(HWND parent, HWND owner, USHORT id, PFNWP proc, ULONG style, ULONG frameFlags)
        : Window(parent, owner, id), proc_(proc), style_(style), frameFlags_(frameFlags) {}
    ~DialogWindow() override;

    MRESULT Proc(USHORT msg, MPARAM mp1, MPARAM mp2) override;
    MRESULT DefaultProc(USHORT msg, MPARAM mp1, MPARAM mp2);
    QWidget* Widget() const override;
    // The widget the controls sit on and the background is painted on: the dialog itself,
    // or, when the dialog does not fit the screen, the page its scroll area shows.
    QWidget* ClientWidget() const;
    QWidget* PaintWidget() const override { return ClientWidget(); }
    std::string Text() const override;
    void SetText(const std::string& text) override;

    // Builds the widget (client size in pixels, frame's lower left on the desktop).
    void CreateWidget(QWidget* ownerWidget, const QString& title, int x, int y, int width,
                      int height);
    DialogWidget* Dialog() const { return widget_.data(); }
    // Any thread; the surface is replaced when the dialog changes its size.
    std::shared_ptr<Surface> SurfaceRef() const {
        std::lock_guard lock(surfaceMutex_);
        return surface_;
    }
    ULONG FrameFlags() const { return frameFlags_; }
    // The frame's height above the client area as the frame reports it.
    int TitleHeight() const;

    // The modal run.
    USHORT RunModal();
    void Dismiss(USHORT result);
    bool Dismissed() const { return dismissed_; }

    void SetSystemMenu(HWND menu) { systemMenu_ = menu; }
    HWND SystemMenu() const { return systemMenu_; }
    void SetIcon(HPOINTER icon);
    HPOINTER Icon() const { return icon_; }

    // Recomputes the position the frame reports from the widget.
    void UpdatePosition();
    // Moves and sizes in frame terms (lower left on the desktop, frame height).
    void MoveFrame(int x, int y);
    void SizeFrame(int cx, int cy);
    bool Minimized() const { return minimized_; }
    void SetMinimized(bool minimized) { minimized_ = minimized; }

    void SendSystemCommand(USHORT command);

    // Counts WinBeginPaint calls, so that a paint knows whether the procedure took the
    // invalid region itself.
    void NotePaintBegun() { ++paintsBegun_; }
    int PaintsBegun() const { return paintsBegun_; }

private:
    // A dialog larger than the screen shows its client area in a scroll area, so that every
    // control can be reached; the window is made as large as the screen allows.
    void ScrollIfTooLarge(int width, int height);
    void FitPage(int width, int height);

    int paintsBegun_ = 0;
    QPointer<QWidget> page_;
    PFNWP proc_;
    ULONG style_;
    ULONG frameFlags_;
    QPointer<DialogWidget> widget_;
    mutable std::mutex surfaceMutex_;
    std::shared_ptr<Surface> surface_;
    QEventLoop* loop_ = nullptr;
    bool dismissed_ = false;
    USHORT result_ = 0;
    HWND systemMenu_ = 0;
    HPOINTER icon_ = 0;
    bool minimized_ = false;
};

class DialogWidget : public QDialog {
public:
    DialogWidget(DialogWindow* window, QWidget* owner, Qt::WindowFlags flags);
    void Detach() { window_ = nullptr; }
    void ShowSystemMenu(const QPoint& globalPos);
    // Paints `region` of the background surface onto `target` (the dialog or its scrolled
    // page), after WM_PAINT when it is marked invalid.
    void PaintSurface(QWidget* target, const QRegion& region);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override {}
    void accept() override {}
    void done(int) override {}

private:
    bool PressMnemonic(QChar letter);
    DialogWindow* window_;
    bool inPaint_ = false;
};

// The client area of a dialog shown in a scroll area: it holds the controls and shows the
// dialog's background.
class DialogPage : public QWidget {
public:
    explicit DialogPage(DialogWidget* dialog) : QWidget(nullptr), dialog_(dialog) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialogWidget* dialog_;
};

}  // namespace pmwin

// Runs dialogs of the window system under Qt's offscreen platform with a test's own
// procedure, and gives the test a second thread registered with the window system.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <functional>
#include <thread>

#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"

namespace pmtest {

using Handler = std::function<MRESULT(HWND, USHORT, MPARAM, MPARAM)>;

// The test dialogs, registered once.
inline constexpr USHORT kTestDialog = 900;   // controls in the upper half, drawing room below
inline constexpr USHORT kInnerDialog = 901;  // a small dialog to nest
inline constexpr USHORT kOkId = 1;
inline constexpr USHORT kCancelId = 2;
inline constexpr USHORT kLogId = 101;
inline constexpr USHORT kBannerId = 102;
inline constexpr USHORT kQuitId = 105;
inline constexpr USHORT kDriveListId = 113;
inline constexpr USHORT kPasswordId = 115;
inline constexpr USHORT kNameId = 116;
inline constexpr USHORT kIconId = 120;
inline constexpr USHORT kIconResource = 77;

const DlgTemplate& TestDialogTemplate();

class PmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    // Runs a dialog modally with `handler` as its procedure; messages it answers with
    // Default() go to WinDefDlgProc.
    static USHORT Run(USHORT id, Handler handler, HWND owner = HWND_DESKTOP,
                      PVOID params = nullptr);
    static MRESULT Default(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
    // Runs fn on the window thread from another thread and waits for it.
    static void OnWindowThread(const std::function<void()>& fn);
    // A thread registered with the window system (WinInitialize, WinCreateMsgQueue).
    static std::thread Worker(std::function<void()> body);
    // The dialog's screen image, painted as the screen would get it.
    static QImage Grab(HWND hwnd);
    static QRgb DialogBackground();

    static HAB hab_;
    static HMQ hmq_;
};

// Reads pixel (x, y) of a window image given in window coordinates (origin lower left).
QRgb PixelAt(const QImage& image, int x, int y);

}  // namespace pmtest

// A dialog from a template: its frame and controls where the template puts them, in dialog
// units turned into pixels with the origin at the lower left.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <string_view>

#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "tests/pmwin/pm_fixture.h"

namespace pmtest {
namespace {

class LayoutTest : public PmTest {};

POINTL Map(HWND dlg, LONG x, LONG y) {
    POINTL p{x, y};
    EXPECT_TRUE(WinMapDlgPoints(dlg, &p, 1, TRUE));
    return p;
}

TEST_F(LayoutTest, ControlsSitWhereTheTemplatePutsThem) {
    const DlgTemplate& t = TestDialogTemplate();
    bool checked = false;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg != WM_INITDLG) return Default(dlg, msg, mp1, mp2);
        checked = true;
        const POINTL client = Map(dlg, t.cx, t.cy);
        QWidget* dialog = pmwin::WidgetOf(dlg);
        EXPECT_EQ(dialog->size(), QSize(client.x, client.y));
        for (const DlgItemTemplate& item : t.items) {
            SCOPED_TRACE(item.id);
            const HWND hwnd = WinWindowFromID(dlg, item.id);
            EXPECT_NE(hwnd, NULLHANDLE);
            if (hwnd == NULLHANDLE) continue;
            const POINTL at = Map(dlg, item.x, item.y);
            const POINTL size = Map(dlg, item.cx, item.cy);
            // The window system's own account, origin lower left of the dialog.
            SWP swp{};
            EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
            // What Qt shows, origin upper left.
            const QRect shown = pmwin::WidgetOf(hwnd)->geometry();
            const QRect expected(at.x, client.y - at.y - size.y, size.x, size.y);
            const bool framedOutside = (std::string_view(item.windowClass) == WC_ENTRYFIELD &&
                                        (item.style & ES_MARGIN) != 0) ||
                                       (item.style & 0x7F) == SS_ICON;
            if (framedOutside) {
                EXPECT_TRUE(shown.contains(expected)) << "margin or icon grows the control";
                EXPECT_EQ(shown.center(), expected.center());
            } else {
                EXPECT_EQ(shown, expected);
                EXPECT_EQ(swp.x, at.x);
                EXPECT_EQ(swp.y, at.y);
                EXPECT_EQ(swp.cx, size.x);
                EXPECT_EQ(swp.cy, size.y);
            }
        }
        // The frame: template position on the desktop, height with the title bar.
        SWP frame{};
        EXPECT_TRUE(WinQueryWindowPos(dlg, &frame));
        const POINTL origin = Map(dlg, t.x, t.y);
        EXPECT_EQ(frame.x, origin.x);
        EXPECT_EQ(frame.y, origin.y);
        EXPECT_EQ(frame.cx, client.x);
        EXPECT_EQ(frame.cy, client.y + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
        EXPECT_EQ(dialog->frameGeometry().top(),
                  WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - frame.y - frame.cy);
        RECTL rect{};
        EXPECT_TRUE(WinQueryWindowRect(dlg, &rect));
        EXPECT_EQ(rect.xRight, frame.cx);
        EXPECT_EQ(rect.yTop, frame.cy);
        // Texts and mnemonics as the template gives them.
        auto* quit = qobject_cast<QPushButton*>(pmwin::WidgetOf(WinWindowFromID(dlg, kQuitId)));
        EXPECT_EQ(quit->text(), QStringLiteral("&Quit"));
        auto* banner = qobject_cast<QLabel*>(pmwin::WidgetOf(WinWindowFromID(dlg, kBannerId)));
        EXPECT_EQ(banner->text(), QStringLiteral("Banner text"));
        EXPECT_TRUE(banner->alignment() & Qt::AlignHCenter);
        // The tests' fonts are pinned (tests/pmwin/fonts.conf.in): dialog units
        // are the same on every machine.
        EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        auto* log = qobject_cast<QListWidget*>(pmwin::WidgetOf(WinWindowFromID(dlg, kLogId)));
        // A log that scrolls sideways measures every line, not only the first.
        EXPECT_FALSE(log->uniformItemSizes());
        EXPECT_TRUE(log->font().fixedPitch() || QFontInfo(log->font()).fixedPitch());
        WinDismissDlg(dlg, 7);
        return MRFROMSHORT(FALSE);
    });
    EXPECT_TRUE(checked);
}

TEST_F(LayoutTest, MovingTheFrameKeepsPmAndQtPositionsInStep) {
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg != WM_INITDLG) return Default(dlg, msg, mp1, mp2);
        // What a dialog does to centre itself.
        const LONG sw = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        const LONG sh = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        EXPECT_EQ(sw, QGuiApplication::primaryScreen()->geometry().width());
        RECTL r{};
        WinQueryWindowRect(dlg, &r);
        const SHORT x = static_cast<SHORT>((sw - r.xRight) / 2);
        const SHORT y = static_cast<SHORT>((sh - r.yTop) / 2);
        EXPECT_TRUE(WinSetWindowPos(dlg, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ACTIVATE));
        SWP swp{};
        WinQueryWindowPos(dlg, &swp);
        EXPECT_EQ(swp.x, x);
        EXPECT_EQ(swp.y, y);
        EXPECT_EQ(swp.cx, r.xRight) << "SWP_MOVE keeps the size";
        EXPECT_EQ(pmwin::WidgetOf(dlg)->frameGeometry().topLeft(), QPoint(x, sh - y - swp.cy));
        WinDismissDlg(dlg, 1);
        return MRFROMSHORT(FALSE);
    });
}

TEST_F(LayoutTest, MissingTemplateOrForeignModuleIsAnError) {
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, 4242, nullptr), DID_ERROR);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, 5, kTestDialog, nullptr), DID_ERROR);
}

}  // namespace
}  // namespace pmtest

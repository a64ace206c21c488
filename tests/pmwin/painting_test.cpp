// Drawing on a dialog: what another thread draws through WinGetPS stays on the dialog until
// the next paint redraws it; WinInvalidateRect brings that paint, which the procedure answers
// with WM_PAINT. Coordinates have their origin at the lower left.
#include "tests/pmwin/pm_fixture.h"

#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"

namespace pmtest {
namespace {

class PaintingTest : public PmTest {};

struct Probe {
    int x, y;
    COLOR colour;  // the colour expected there
};

// SYSCLR_DIALOGBACKGROUND has no fixed RGB value here, so the caller passes the background in. A
// colour not named in the chain falls through to blue, so a probe with a new colour index needs
// its own branch first, or it will be compared with blue.
void ExpectPixels(const QImage& image, const std::vector<Probe>& probes, QRgb background) {
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        const QRgb expected = p.colour == SYSCLR_DIALOGBACKGROUND ? background
                              : p.colour == CLR_RED               ? qRgb(255, 0, 0)
                              : p.colour == CLR_GREEN             ? qRgb(0, 255, 0)
                              : p.colour == CLR_DARKGRAY          ? qRgb(128, 128, 128)
                              : p.colour == CLR_WHITE             ? qRgb(255, 255, 255)
                                                                  : qRgb(0, 0, 255);
        // PixelAt sets the alpha byte to FF, so the expected value gets the same byte and the
        // comparison rests on red, green and blue alone.
        EXPECT_EQ(PixelAt(image, p.x, p.y), expected | 0xFF000000);
    }
}

// Control passes between two threads: the window thread starts the worker from WM_USER, the worker
// draws, then hands its checks back through OnWindowThread, and at last posts the command that
// ends the dialog. The counter paints is touched on the window thread alone.
TEST_F(PaintingTest, BoxFromAnotherThreadStaysUntilARepaintClearsIt) {
    const QRgb background = DialogBackground() | 0xFF000000;
    // The box runs from (10,10) to (40,30) and the line from (10,50) to (60,50), both ends drawn.
    // The background probes sit one pixel outside: x = 9 and 41 beside the box, y = 31 above it, x
    // = 61 past the line's end and y = 51 above the line.
    const std::vector<Probe> drawn = {
        {10, 10, CLR_RED},
        {40, 30, CLR_RED},
        {25, 20, CLR_RED},  // box corners included
        {9, 10, SYSCLR_DIALOGBACKGROUND},
        {41, 30, SYSCLR_DIALOGBACKGROUND},
        {40, 31, SYSCLR_DIALOGBACKGROUND},
        {10, 50, CLR_GREEN},
        {60, 50, CLR_GREEN},
        {61, 50, SYSCLR_DIALOGBACKGROUND},
        {10, 51, SYSCLR_DIALOGBACKGROUND},
    };
    std::vector<Probe> cleared = drawn;
    for (Probe& p : cleared) p.colour = SYSCLR_DIALOGBACKGROUND;
    // Declared outside the handler because the handler returns while the thread still runs. The
    // thread refers to drawn, cleared, paints and background, which therefore have to outlive it;
    // the join after Run sees to that.
    std::thread worker;
    int paints = 0;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_PAINT) ++paints;
        if (msg == WM_INITDLG) WinPostMsg(dlg, WM_USER, nullptr, nullptr);
        if (msg != WM_USER) return Default(dlg, msg, mp1, mp2);
        Grab(dlg);  // the first paint after showing, so that nothing is left invalid
        EXPECT_EQ(pmwin::SurfaceImage(dlg).devicePixelRatio(),
                  pmwin::WidgetOf(dlg)->devicePixelRatioF());
        // dlg is captured by value: it is a parameter of the handler, which has returned by the
        // time the worker uses it.
        worker = Worker([&, dlg] {
            const HPS hps = WinGetPS(dlg);
            ASSERT_NE(hps, NULLHANDLE);
            POINTL p{10, 10};
            GpiSetCurrentPosition(hps, &p);
            EXPECT_TRUE(GpiSetColor(hps, CLR_RED));
            p = POINTL{40, 30};
            EXPECT_EQ(GpiBox(hps, DRO_FILL, &p, 0, 0), GPI_OK);
            GpiSetColor(hps, CLR_GREEN);
            p = POINTL{10, 50};
            GpiSetCurrentPosition(hps, &p);
            p = POINTL{60, 50};
            EXPECT_EQ(GpiLine(hps, &p), GPI_OK);
            POINTL now{};
            GpiQueryCurrentPosition(hps, &now);
            EXPECT_EQ(now.x, 60);
            EXPECT_FALSE(GpiSetColor(hps, 1234)) << "no such colour index";
            EXPECT_TRUE(WinReleasePS(hps));
            EXPECT_FALSE(WinReleasePS(hps));

            // Written on the window thread and read there again in the second call. It may live on
            // the worker's stack because OnWindowThread waits for the function to finish.
            int paintsBefore = 0;
            OnWindowThread([&] {
                paintsBefore = paints;
                ExpectPixels(Grab(dlg), drawn, background);
                ExpectPixels(Grab(dlg), drawn, background);  // a copy to the screen keeps it
                EXPECT_EQ(paints, paintsBefore) << "no WM_PAINT without an invalid region";
            });
            // A null rectangle invalidates the whole window, so the green line goes as well as the
            // box. The next grab must then cost exactly one WM_PAINT.
            EXPECT_TRUE(WinInvalidateRect(dlg, nullptr, FALSE));
            OnWindowThread([&] {
                ExpectPixels(Grab(dlg), cleared, background);
                EXPECT_EQ(paints, paintsBefore + 1);
            });
            // Nothing in the handler dismisses the dialog; this command reaches WinDefDlgProc
            // through Default, which ends it and lets Run return.
            WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(1), nullptr);
        });
        return nullptr;
    });
    worker.join();
}

TEST_F(PaintingTest, PaintHandlerDrawsBordersAndBoxesInWindowCoordinates) {
    bool drewOnce = false;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
            case WM_INITDLG:
                WinPostMsg(dlg, WM_USER, nullptr, nullptr);
                return nullptr;
            // WM_PAINT is answered here without Default, so the handler itself has to fill the
            // background and pair WinBeginPaint with WinEndPaint.
            case WM_PAINT: {
                RECTL update{};
                const HPS hps = WinBeginPaint(dlg, NULLHANDLE, &update);
                EXPECT_GT(update.xRight, update.xLeft);
                WinFillRect(hps, &update, SYSCLR_DIALOGBACKGROUND);
                // A sunken frame 6 pixels thick around (0,0)-(100,80), then a blue box in it
                // drawn through a second presentation space of the same thread.
                const RECTL frame{0, 0, 100, 80};
                // The rectangle's right and top edges are exclusive: it covers x 0 to 99 and y 0
                // to 79. Six pixels of border leave x 6 to 93 and y 6 to 73 inside, which is why
                // (50,5) is still white and (50,6) is background, and why (100,40) lies outside.
                // Depressed means dark on the left and top, light on the right and bottom.
                WinDrawBorder(hps, &frame, 6, 6, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);
                const HPS own = WinGetPS(dlg);
                GpiSetColor(own, CLR_BLUE);
                POINTL p{20, 20};
                GpiSetCurrentPosition(own, &p);
                p = POINTL{30, 25};
                // Unlike the border's rectangle, a box includes its far corner: (30,25) is blue
                // and (31,25) is not.
                GpiBox(own, DRO_FILL, &p, 0, 0);
                WinReleasePS(own);
                WinEndPaint(hps);
                drewOnce = true;
                return nullptr;
            }
            case WM_USER: {
                EXPECT_EQ(WinGetPS(WinWindowFromID(dlg, kOkId)), NULLHANDLE)
                    << "controls draw themselves";
                const QRgb background = DialogBackground() | 0xFF000000;
                ExpectPixels(Grab(dlg),
                             {{0, 79, CLR_DARKGRAY},
                              {5, 40, CLR_DARKGRAY},
                              {50, 74, CLR_DARKGRAY},
                              {99, 40, CLR_WHITE},
                              {50, 0, CLR_WHITE},
                              {50, 5, CLR_WHITE},
                              {50, 6, SYSCLR_DIALOGBACKGROUND},
                              {100, 40, SYSCLR_DIALOGBACKGROUND},
                              {20, 20, CLR_BLUE},
                              {30, 25, CLR_BLUE},
                              {31, 25, SYSCLR_DIALOGBACKGROUND}},
                             background);
                WinDismissDlg(dlg, 0);
                return nullptr;
            }
            default:
                return Default(dlg, msg, mp1, mp2);
        }
    });
    EXPECT_TRUE(drewOnce);
}

}  // namespace
}  // namespace pmtest

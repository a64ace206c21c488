// The controls' own messages: the password field, list boxes and their notifications, icons,
// the system menu, and minimizing.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cstring>

#include "platform/os2/win/accessible_value.h"
#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "tests/pmwin/pm_fixture.h"

namespace pmtest {
namespace {

// Drives the controls of a test dialog with window messages, typed keys and direct widget calls,
// and checks the outcome both through the message interface and on the Qt widgets behind the
// window handles. The tests hand a body to WithDialog, which runs the dialog, calls the body from
// a posted message and then dismisses it, so the checks in a body run while the dialog is still
// up. Some tests add a second handler that sees each message first and records notifications in
// the test's own variables, which are checked after WithDialog has returned.
class ControlsTest : public PmTest {};

// Runs the test dialog and calls body on the window thread once it is shown.
void WithDialog(const std::function<void(HWND)>& body, const Handler& extra = nullptr) {
    // Deriving from PmTest lets the static Go use what the fixture offers its tests without a
    // fixture object being made.
    struct Runner : PmTest {
        static void Go(const std::function<void(HWND)>& body, const Handler& extra) {
            Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
                if (extra) {
                    // A null result means "go on", and a zero answer is null too. A handler that
                    // returns MRFROMSHORT(0) therefore still lets the message reach Default; only
                    // a non-zero answer stops it here.
                    if (MRESULT r = extra(dlg, msg, mp1, mp2); r != nullptr) return r;
                }
                // The body is posted rather than called here, because the dialog is still being
                // set up during WM_INITDLG. WM_INITDLG itself goes on to Default on the next line.
                if (msg == WM_INITDLG) WinPostMsg(dlg, WM_USER + 50, nullptr, nullptr);
                if (msg != WM_USER + 50) return Default(dlg, msg, mp1, mp2);
                body(dlg);
                // An ASSERT that fails in the body returns from the body only, so this line is
                // still reached and the dialog ends instead of running on.
                WinDismissDlg(dlg, 0);
                return nullptr;
            });
        }
    };
    Runner::Go(body, extra);
}

// The log and the drive list show a frame in the highlight colour while they have the
// focus, and none without it.
TEST_F(ControlsTest, AListWithTheFocusShowsAFrame) {
    WithDialog([](HWND dlg) {
        // Returns the number of highlight-coloured pixels in the top and bottom rows, and the
        // number of pixels looked at. A grabbed image 100 pixels wide gives {200, 200} with a full
        // frame and {0, 200} without one.
        const auto framePixels = [](QListWidget* list) {
            const QImage image = list->viewport()->grab().toImage();
            const QRgb highlight = list->palette().color(QPalette::Highlight).rgb();
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                for (int y : {0, image.height() - 1})
                    count += (image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF);
            return std::pair<int, int>{count, 2 * image.width()};
        };
        for (const USHORT id : {kLogId, kDriveListId}) {
            SCOPED_TRACE(id);
            const HWND hwnd = WinWindowFromID(dlg, id);
            auto* list = qobject_cast<QListWidget*>(pmwin::WidgetOf(hwnd));
            ASSERT_NE(list, nullptr);
            // Focus goes to the OK button first, so that the unframed state is seen even if the
            // list already had the focus. On the second pass the log still holds it from the
            // first.
            WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, kOkId));
            QApplication::processEvents();
            EXPECT_EQ(framePixels(list).first, 0);
            WinSetFocus(HWND_DESKTOP, hwnd);
            QApplication::processEvents();
            ASSERT_TRUE(list->hasFocus());
            const auto [framed, edge] = framePixels(list);
            EXPECT_EQ(framed, edge) << "the top and bottom rows are the frame";
        }
    });
}

// A log that scrolls sideways reaches its widest line, whichever came first, and no further
// once that line is gone; a line that comes again (each is measured once) takes its own width.
TEST_F(ControlsTest, ALogScrollsSidewaysToItsWidestLine) {
    WithDialog([](HWND dlg) {
        auto* log = qobject_cast<QListWidget*>(pmwin::WidgetOf(WinWindowFromID(dlg, kLogId)));
        ASSERT_NE(log, nullptr);
        const auto insert = [dlg](const std::string& line) {
            // LIT_END appends, so items keep the order of the calls, and the deletion by index
            // further down relies on that.
            WinSendDlgItemMsg(dlg, kLogId, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                              MPFROMP(line.c_str()));
            // The list may put off its layout, so pending events run before the scroll range is
            // read.
            QApplication::processEvents();
        };
        // The maximum of the scroll bar is how far the content extends beyond the view, so 0 means
        // that every line fits.
        const auto reach = [log] { return log->horizontalScrollBar()->maximum(); };
        const std::string wide(120, 'W');
        insert("short");
        EXPECT_EQ(reach(), 0);
        insert(wide);
        const int wideReach = reach();
        EXPECT_GT(wideReach, 0);
        // A narrow line added after the wide one must not pull the range back in.
        insert("short");
        EXPECT_EQ(reach(), wideReach);
        // The items are now "short", the wide line and "short", so index 1 is the wide one. With
        // it gone the range has to fall back to 0.
        WinSendDlgItemMsg(dlg, kLogId, LM_DELETEITEM, MPFROMSHORT(1), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(reach(), 0);
        // This line has 240 letters against 120, so its reach must exceed the one remembered in
        // wideReach.
        insert(wide + wide);
        EXPECT_GT(reach(), wideReach);
        // The 120-letter line returns after its deletion. The 240-letter line is still there, so
        // the range must not shrink to the width of the newcomer.
        insert(wide);
        EXPECT_GT(reach(), wideReach);
    });
}

// A bar drawn on the dialog is a progress bar with a value for accessibility tools.
TEST_F(ControlsTest, ADrawnProgressBarHasAnAccessibleValue) {
    WithDialog([](HWND dlg) {
        // Left, bottom, right and top in window coordinates: 210 - 10 = 200 wide and 40 - 20 = 20
        // high, with the lower edge 20 above the bottom of the dialog.
        const RECTL area{10, 20, 210, 40};
        // Looks the bar up afresh on each call and gives null when the dialog has no child with
        // that role.
        const auto bar = [&]() -> QAccessibleInterface* {
            QAccessibleInterface* dialog =
                QAccessible::queryAccessibleInterface(pmwin::WidgetOf(dlg));
            for (int i = 0; dialog && i < dialog->childCount(); ++i)
                if (dialog->child(i)->role() == QAccessible::ProgressBar) return dialog->child(i);
            return nullptr;
        };
        EXPECT_EQ(bar(), nullptr) << "no bar before one is drawn";
        // The same area is reported three times, and the first bar found must carry the newest
        // value each time, both ends of the range included.
        for (const LONG percent : {0L, 42L, 100L}) {
            ASSERT_TRUE(WinSetAccessibleProgress(dlg, &area, percent));
            QApplication::processEvents();
            QAccessibleInterface* progress = bar();
            ASSERT_NE(progress, nullptr);
            ASSERT_NE(progress->valueInterface(), nullptr);
            EXPECT_EQ(progress->valueInterface()->currentValue().toInt(), percent);
            EXPECT_EQ(progress->valueInterface()->maximumValue().toInt(), 100);
            EXPECT_EQ(progress->text(QAccessible::Value), QString::number(percent) + " %");
        }
        // Where the bar is drawn: window coordinates, origin lower left.
        const QRect place = bar()->rect();
        const QWidget* dialog = pmwin::WidgetOf(dlg);
        EXPECT_EQ(place.width(), 200);
        EXPECT_EQ(place.height(), 20);
        // Qt counts y from the top, and bottomLeft() is the last row inside the rectangle. In a
        // dialog 300 high that row is 300 - 20 - 1 = 279.
        EXPECT_EQ(dialog->mapFromGlobal(place.bottomLeft()).y(), dialog->height() - 20 - 1);
        // The OK button is a control and not the dialog, and the call must refuse it.
        EXPECT_FALSE(WinSetAccessibleProgress(WinWindowFromID(dlg, kOkId), &area, 5));
    });
}

TEST_F(ControlsTest, PasswordFieldHidesWhatIsTypedAndKeepsItsLimit) {
    WithDialog([](HWND dlg) {
        const HWND field = WinWindowFromID(dlg, kPasswordId);
        EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(12), nullptr)));
        auto* edit = qobject_cast<QLineEdit*>(pmwin::WidgetOf(field));
        // Sixteen characters are typed against a limit of 12, so the last four, "rd99", must be
        // dropped.
        QTest::keyClicks(edit, "secretpassword99");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(edit->displayText().contains(QStringLiteral("secret")));
        char text[32];
        // The filler makes a missing terminator show up: without a NUL after the twelfth character
        // the string comparison would run on into '#'.
        std::memset(text, '#', sizeof text);
        // The buffer size counts the terminator, 12 + 1 = 13, while the returned length leaves it
        // out.
        EXPECT_EQ(WinQueryWindowText(field, 13, text), 12);
        EXPECT_STREQ(text, "secretpasswo");
        // A field without a limit of its own takes the window system's default of 32.
        const HWND name = WinWindowFromID(dlg, kNameId);
        auto* plain = qobject_cast<QLineEdit*>(pmwin::WidgetOf(name));
        QTest::keyClicks(plain, QString(40, QLatin1Char('n')));
        char longer[64];
        EXPECT_EQ(WinQueryWindowText(name, sizeof longer, longer), 32);
        EXPECT_EQ(plain->displayText(), QString(32, QLatin1Char('n')));
        // Asking for the changed flag also clears it, so the first query reports the typing and
        // the second reports nothing new.
        EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(name, EM_QUERYCHANGED, nullptr, nullptr)));
        EXPECT_FALSE(SHORT1FROMMR(WinSendMsg(name, EM_QUERYCHANGED, nullptr, nullptr)));
    });
}

// A field's text comes back in code page 850; a character that has none comes back as SUB, not
// as a '?' a caller could take for one that was typed.
TEST_F(ControlsTest, EntryFieldHandsBackCodePage850AndMarksWhatHasNone) {
    WithDialog([](HWND dlg) {
        const HWND name = WinWindowFromID(dlg, kNameId);
        // The text is e with an acute accent, a real question mark and the euro sign. In code page
        // 850 the first is 0x82, the second stays as it is and the third has no place, which gives
        // three bytes ending in 0x1A.
        qobject_cast<QLineEdit*>(pmwin::WidgetOf(name))
            ->setText(QString::fromUtf8("\xC3\xA9?\xE2\x82\xAC"));
        char text[8] = {};
        EXPECT_EQ(WinQueryWindowText(name, sizeof text, text), 3);
        EXPECT_STREQ(text, "\x82?\x1A");
    });
}

TEST_F(ControlsTest, ListBoxMessagesAndSelectionReachTheOwner) {
    std::vector<std::pair<USHORT, USHORT>> notes;  // (control, code)
    std::string selectedText;
    WithDialog(
        [&](HWND dlg) {
            const HWND list = WinWindowFromID(dlg, kDriveListId);
            for (const char* d : {"A:", "B:", "E:"}) {
                // Inserting answers with the index of the new item. The letters give 0 for A and 1
                // for B, and E gives 4 - 2 = 2.
                EXPECT_EQ(
                    SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM,
                                            MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(d))),
                    d[0] - 'A' - (d[0] == 'E' ? 2 : 0));
            }
            // LIT_NONE is negative, so the unsigned result is cast back to SHORT before the
            // comparison.
            EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(
                          WinSendMsg(list, LM_QUERYSELECTION,
                                     MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr))),
                      LIT_NONE);
            // Selecting by message notifies the owner as well: the second handler below gets
            // LN_SELECT and reads the text of item 1, "B:".
            EXPECT_TRUE(
                SHORT1FROMMR(WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE))));
            EXPECT_EQ(
                SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION,
                                        MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr)),
                1);
            char small[2] = {'#', '#'};
            // The parameter packs the item index and the buffer size, here item 2 and 2 bytes. The
            // size includes the terminator, so "E:" is cut to "E" and the answer is 1.
            EXPECT_EQ(SHORT1FROMMR(
                          WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(2, 2), MPFROMP(small))),
                      1);
            EXPECT_STREQ(small, "E");
            EXPECT_EQ(
                SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(2), nullptr)), 2);
            // Only indexes 0 to 2 exist, so 9 must give the error value and not a length.
            EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(
                          WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(9), nullptr))),
                      LIT_ERROR);

            // A log scrolled to its end by setting the top index past the newest item.
            const HWND log = WinWindowFromID(dlg, kLogId);
            for (int i = 0; i < 50; ++i) {
                const std::string line = "line " + std::to_string(i);
                WinSendMsg(log, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                           MPFROMP(line.c_str()));
            }
            const USHORT count = SHORT1FROMMR(WinSendMsg(log, LM_QUERYITEMCOUNT, nullptr, nullptr));
            EXPECT_EQ(count, 50);
            // The newest item has index 49, so 50 lies one past it and must be taken as the end of
            // the list.
            WinSendMsg(log, LM_SETTOPINDEX, MPFROMSHORT(count), nullptr);
            auto* view = qobject_cast<QListWidget*>(pmwin::WidgetOf(log));
            EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
            // Without this check the comparison before it would also hold for a list that has
            // nothing to scroll, where both values are 0.
            EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
            WinSendMsg(log, LM_SETTOPINDEX, MPFROMSHORT(0), nullptr);
            EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        },
        [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM) -> MRESULT {
            if (msg != WM_CONTROL) return nullptr;
            // The low half of the first parameter is the control's id and the high half is the
            // notification code.
            notes.emplace_back(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
            if (SHORT1FROMMP(mp1) == kDriveListId && SHORT2FROMMP(mp1) == LN_SELECT) {
                // What a dialog does with the selection: ask for it and read its text.
                const USHORT at = SHORT1FROMMR(
                    WinSendDlgItemMsg(dlg, kDriveListId, LM_QUERYSELECTION,
                                      MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr));
                // Room for a two-character drive name and its terminator, matching the 3 passed as
                // the buffer size.
                char text[3];
                WinSendDlgItemMsg(dlg, kDriveListId, LM_QUERYITEMTEXT, MPFROM2SHORT(at, 3),
                                  MPFROMP(text));
                selectedText = text;
            }
            return MRFROMSHORT(0);
        });
    EXPECT_EQ(selectedText, "B:");
    EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_pair(kDriveListId, LN_SELECT)),
              notes.end());
}

TEST_F(ControlsTest, IconsComeFromTheResourceTable) {
    // A number that is not in the table gives no pointer, and neither does a known number asked
    // for with a module handle other than 0.
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 4321), NULLHANDLE);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 3, kIconResource), NULLHANDLE);
    const char* const shortRows[] = {"ccc", "cc"};
    // The second row has two letters where the width is 3, so the whole icon is refused.
    EXPECT_FALSE(RegisterIconResource(500, 3, 2, shortRows));
    const char* const badRows[] = {"cxc"};
    // The size is right here, but 'x' is not accepted as a colour letter.
    EXPECT_FALSE(RegisterIconResource(501, 3, 1, badRows));
    WithDialog([](HWND dlg) {
        // The static icon shows icon 77: red with a blue middle.
        auto* label = qobject_cast<QLabel*>(pmwin::WidgetOf(WinWindowFromID(dlg, kIconId)));
        const QImage shown = label->grab().toImage();
        const QPoint mid(shown.width() / 2, shown.height() / 2);
        // Setting the alpha bits on the grabbed pixel leaves only the colour to be compared.
        EXPECT_EQ(shown.pixel(mid) | 0xFF000000, qRgb(0, 0, 255));
        // Three pixels right and down of the centre is already outside the blue middle but still
        // on the icon.
        EXPECT_EQ(shown.pixel(mid + QPoint(3, 3)) | 0xFF000000, qRgb(255, 0, 0));
        const HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, kIconResource);
        ASSERT_NE(icon, NULLHANDLE);
        EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(dlg, WM_SETICON, MPFROMLONG(icon), nullptr)));
        EXPECT_EQ(LONGFROMMR(WinSendMsg(dlg, WM_QUERYICON, nullptr, nullptr)), icon);
        EXPECT_FALSE(pmwin::WidgetOf(dlg)->windowIcon().isNull());
        EXPECT_TRUE(WinDestroyPointer(icon));
        // The first call gave the handle up, so a second one must fail.
        EXPECT_FALSE(WinDestroyPointer(icon));
        EXPECT_NE(WinQuerySysPointer(HWND_DESKTOP, SPTR_NOTEICON, FALSE), NULLHANDLE);
    });
}

TEST_F(ControlsTest, SystemMenuTrimsToRestoreMoveCloseAndTaskManager) {
    std::vector<USHORT> commands;
    WithDialog(
        [&](HWND dlg) {
            const HWND sysMenu = WinWindowFromID(dlg, FID_SYSMENU);
            ASSERT_NE(sysMenu, NULLHANDLE);
            MENUITEM item{};
            // The system menu holds a single entry point, SC_SYSMENU, and the query fills in the
            // item whose hwndSubMenu is the pulldown with the real commands.
            ASSERT_TRUE(SHORT1FROMMR(WinSendMsg(sysMenu, MM_QUERYITEM,
                                                MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&item))));
            const HWND pulldown = item.hwndSubMenu;
            ASSERT_NE(pulldown, NULLHANDLE);
            // The walk a dialog makes to trim its system menu.
            for (USHORT p = 0;;) {
                const USHORT id = SHORT1FROMMR(
                    WinSendMsg(pulldown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(p), nullptr));
                // 0xFFFF is the answer for a position past the last item and is what ends the
                // loop.
                if (id == 0xFFFF) break;
                if (id == SC_MOVE || id == SC_CLOSE || id == SC_RESTORE || id == SC_TASKMANAGER) {
                    ++p;
                } else {
                    // The position stays put after a deletion, because the items behind move up:
                    // with position 1 deleted, the former item 2 is now at 1. Advancing here would
                    // skip it.
                    WinSendMsg(pulldown, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), nullptr);
                }
            }
            QMenu menu;
            ASSERT_TRUE(pmwin::FillSystemMenu(dlg, menu));
            QStringList offered;
            // The text after the tab is left out, so only the label with its mnemonic mark is
            // compared.
            for (QAction* a : menu.actions()) offered << a->text().section(QLatin1Char('\t'), 0, 0);
            EXPECT_EQ(offered, (QStringList{"&Restore", "&Move", "&Close", "&Task Manager..."}));
            EXPECT_FALSE(menu.actions().at(0)->isEnabled()) << "Restore while not minimized";
            EXPECT_TRUE(menu.actions().at(2)->isEnabled());
            // Choosing Close: WM_SYSCOMMAND, then WM_CLOSE, then the cancel command.
            WinPostMsg(dlg, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            // The close passes through several messages, so events are processed here, before the
            // body returns and the dialog is dismissed. The limit of five rounds lets a missing
            // command fail the test instead of hanging it.
            for (int i = 0; i < 5 && commands.empty(); ++i) QCoreApplication::processEvents();
        },
        [&](HWND, USHORT msg, MPARAM mp1, MPARAM) -> MRESULT {
            if (msg == WM_COMMAND) {
                commands.push_back(SHORT1FROMMP(mp1));
                return MRFROMSHORT(1);  // handled here; the dialog stays
            }
            return nullptr;
        });
    // Exactly one command is expected, so a close that reported itself twice would fail as well.
    EXPECT_EQ(commands, std::vector<USHORT>{DID_CANCEL});
}

TEST_F(ControlsTest, MinimizeAndRestoreReachTheProcedure) {
    std::vector<USHORT> flags;
    int paintsAfterRestore = -1;
    WithDialog(
        [&](HWND dlg) {
            QWidget* w = pmwin::WidgetOf(dlg);
            w->showMinimized();
            SWP swp{};
            WinQueryWindowPos(dlg, &swp);
            EXPECT_TRUE(swp.fs & SWP_MINIMIZE);
            w->showNormal();
            // Counting restarts here, which discards paints seen while the dialog was being shown,
            // minimized or restored. The grab that follows makes the widget paint at once.
            paintsAfterRestore = 0;
            w->grab();
        },
        [&](HWND, USHORT msg, MPARAM mp1, MPARAM) -> MRESULT {
            if (msg == WM_MINMAXFRAME) {
                // The flags are copied out while the message is being handled, since the parameter
                // is only a pointer to the SWP.
                flags.push_back(static_cast<const SWP*>(PVOIDFROMMP(mp1))->fs);
                return MRFROMSHORT(0);
            }
            if (msg == WM_PAINT) ++paintsAfterRestore;
            return nullptr;
        });
    // A platform that cannot minimize (offscreen) answers each minimize with a restore.
    ASSERT_GE(flags.size(), 2u);
    // Even positions must be minimizes and odd ones restores: two entries read minimize, restore,
    // and four repeat that pair.
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_TRUE(flags[i] & (i % 2 == 0 ? SWP_MINIMIZE : SWP_RESTORE)) << i;
    // An even count means that the last change was a restore, so the dialog does not end up
    // minimized.
    EXPECT_EQ(flags.size() % 2, 0u);
    EXPECT_EQ(paintsAfterRestore, 1) << "a restored dialog is painted anew";
}

}  // namespace
}  // namespace pmtest

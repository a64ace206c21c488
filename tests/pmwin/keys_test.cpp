// Keys and the window manager never end a dialog by themselves: Esc and Close become
// commands the procedure may refuse; Enter presses the default button except in a list box;
// a bare mnemonic letter presses its button unless the focus is in a text field.
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "tests/pmwin/pm_fixture.h"

namespace pmtest {
namespace {

struct KeyCase {
    const char* name;
    USHORT focus;  // control that gets the key; 0: the dialog (Close from the title bar)
    Qt::Key key;
    std::vector<USHORT> commands;  // WM_COMMAND ids the procedure sees, in order
    bool listEnter;                // LN_ENTER from list box 101
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeysTest : public PmTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysTest, KeyBecomesCommandAndTheProcedureDecides) {
    const KeyCase& c = GetParam();
    std::vector<USHORT> commands;
    bool listEnter = false;
    bool stillShown = false;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
            case WM_INITDLG:
                WinPostMsg(dlg, WM_USER, nullptr, nullptr);
                return nullptr;
            case WM_USER: {
                if (c.focus == 0) {
                    pmwin::WidgetOf(dlg)->close();
                } else {
                    const HWND target = WinWindowFromID(dlg, c.focus);
                    WinSetFocus(HWND_DESKTOP, target);
                    QTest::keyClick(pmwin::WidgetOf(target), c.key, c.modifiers);
                }
                // Posts are handled in order: the commands the key made come first.
                WinPostMsg(dlg, WM_USER + 1, nullptr, nullptr);
                return nullptr;
            }
            case WM_USER + 1:
                // WM_CLOSE turns into a posted command; give it one more round.
                WinPostMsg(dlg, WM_USER + 2, nullptr, nullptr);
                return nullptr;
            case WM_USER + 2:
                stillShown = pmwin::WidgetOf(dlg)->isVisible();
                WinDismissDlg(dlg, 0);
                return nullptr;
            case WM_COMMAND:
                commands.push_back(SHORT1FROMMP(mp1));
                return nullptr;  // refused: the dialog stays
            case WM_CONTROL:
                if (SHORT1FROMMP(mp1) == kLogId && SHORT2FROMMP(mp1) == LN_ENTER) listEnter = true;
                return nullptr;
            default:
                return Default(dlg, msg, mp1, mp2);
        }
    });
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(listEnter, c.listEnter);
    EXPECT_TRUE(stillShown) << "only WinDismissDlg ends a dialog";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTest,
    ::testing::Values(
        KeyCase{"EscInList", kLogId, Qt::Key_Escape, {DID_CANCEL}, false},
        KeyCase{"EscOnButton", kQuitId, Qt::Key_Escape, {DID_CANCEL}, false},
        KeyCase{"TitleBarClose", 0, Qt::Key_unknown, {DID_CANCEL}, false},
        // Alt+F4 closes as the title bar does, also without a window manager to take it.
        KeyCase{
            "AltF4IsTheTitleBarsClose", kOkId, Qt::Key_F4, {DID_CANCEL}, false, Qt::AltModifier},
        KeyCase{"EnterInListIsTheList", kLogId, Qt::Key_Return, {}, true},
        KeyCase{"EnterInEntryFieldPressesDefault", kNameId, Qt::Key_Return, {kOkId}, false},
        KeyCase{"EnterOnButtonPressesIt", kCancelId, Qt::Key_Enter, {kCancelId}, false},
        KeyCase{"BareMnemonicOnButton", kOkId, Qt::Key_Q, {kQuitId}, false},
        KeyCase{"MnemonicLetterInTextFieldIsText", kNameId, Qt::Key_Q, {}, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(PmTest, DefaultDialogProcedureEndsOnCancelAfterEsc) {
    const USHORT result =
        Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
            if (msg == WM_INITDLG) WinPostMsg(dlg, WM_USER, nullptr, nullptr);
            if (msg == WM_USER)
                QTest::keyClick(pmwin::WidgetOf(WinWindowFromID(dlg, kOkId)), Qt::Key_Escape);
            return Default(dlg, msg, mp1, mp2);
        });
    EXPECT_EQ(result, DID_CANCEL);
}

}  // namespace
}  // namespace pmtest

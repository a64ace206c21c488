// Push buttons: a click posts WM_COMMAND with the button's id to the owner.
#include "platform/os2/win/controls.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/text_cp850.h"
#include "platform/os2/win/window.h"

namespace pmwin {

void ButtonWindow::Create(QWidget* parent, const char* text, ULONG style) {
    auto* button = new QPushButton(MnemonicText(text), parent);
    // Stores the raw text through the base, since Mnemonic() reads its marker from there while the
    // QPushButton gets only the converted form.
    Window::SetText(text);
    isDefault_ = (style & BS_DEFAULT) != 0;
    // Qt would otherwise let a focused button in a dialog become the default by itself; here
    // BS_DEFAULT and BM_SETDEFAULT decide.
    button->setAutoDefault(false);
    button->setDefault(isDefault_);
    button->setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    const HWND self = Handle();
    const HWND owner = Owner();
    const USHORT id = Id();
    // Captures the handles and the id by value, not this, so a click that arrives once the
    // registry no longer finds the window posts nothing.
    QObject::connect(button, &QPushButton::clicked, [self, owner, id] {
        if (Registry::Find(self))
            WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    Bind(button);
}

QChar ButtonWindow::Mnemonic() const { return MnemonicLetter(Window::Text().c_str()); }

void ButtonWindow::SetText(const std::string& text) {
    Window::SetText(text);
    if (QPushButton* b = Button()) b->setText(MnemonicText(text.c_str()));
}

MRESULT ButtonWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    QPushButton* button = Button();
    if (button == nullptr) return nullptr;
    switch (msg) {
        case BM_CLICK:
            // click() emits clicked, so BM_CLICK takes the same path to WM_COMMAND as the mouse.
            if (button->isEnabled()) button->click();
            return nullptr;
        case BM_SETDEFAULT:
            isDefault_ = SHORT1FROMMP(mp1) != 0;
            button->setDefault(isDefault_);
            return MRFROMSHORT(TRUE);
        default:
            return ControlWindow::Proc(msg, mp1, mp2);
    }
}

}  // namespace pmwin

// Entry fields: one line of text, by default at most 32 characters; ES_UNREADABLE shows
// what is typed as blobs. A typed character without a code page 850 form comes back as SUB
// (kUnmappedCharacter).
#include <QFocusEvent>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/text_cp850.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

constexpr int kDefaultTextLimit = 32;

// Keeps the window's handle rather than a pointer and looks it up for each notification, so a
// focus event that arrives after the window has left the registry notifies nobody.
class EntryWidget : public QLineEdit {
public:
    EntryWidget(ControlWindow* window, QWidget* parent)
        : QLineEdit(parent), hwnd_(window->Handle()) {}

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        Notify(EN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        Notify(EN_KILLFOCUS);
    }

private:
    void Notify(USHORT code) {
        if (auto w = Registry::Find(hwnd_)) w->NotifyOwner(code);
    }
    HWND hwnd_;
};

}  // namespace

void EntryFieldWindow::Create(QWidget* parent, const char* text, ULONG style, const char* font) {
    auto* edit = new EntryWidget(this, parent);
    // The limit comes before the text, so a 40-character initial text is cut to its first 32.
    edit->setMaxLength(kDefaultTextLimit);
    edit->setText(FromCp850(text));
    if (font != nullptr) edit->setFont(PresentationFont(font));
    if ((style & ES_UNREADABLE) != 0) edit->setEchoMode(QLineEdit::Password);
    if ((style & ES_READONLY) != 0) edit->setReadOnly(true);
    if ((style & ES_CENTER) != 0) edit->setAlignment(Qt::AlignCenter);
    // Tested after ES_CENTER, so right alignment wins when both bits are set.
    if ((style & ES_RIGHT) != 0) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFrame((style & ES_MARGIN) != 0);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setContextMenuPolicy((style & ES_UNREADABLE) != 0 ? Qt::NoContextMenu
                                                            : Qt::DefaultContextMenu);
    edit->setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    const HWND self = Handle();
    // Connected after the initial setText, which therefore neither marks the field changed nor
    // sends EN_CHANGE. The registry check must come before any use of the captured this. changed_
    // is set before the owner is told, so an owner that asks EM_QUERYCHANGED while handling
    // EN_CHANGE gets TRUE.
    QObject::connect(edit, &QLineEdit::textChanged, [this, self] {
        if (!Registry::Find(self)) return;
        changed_ = true;
        NotifyOwner(EN_CHANGE);
    });
    Bind(edit);
}

std::string EntryFieldWindow::Text() const {
    QLineEdit* edit = Edit();
    return edit != nullptr ? ToCp850(edit->text(), kUnmappedCharacter) : std::string();
}

// Goes through textChanged like typing does, so new text that differs also sets changed_ and sends
// EN_CHANGE.
void EntryFieldWindow::SetText(const std::string& text) {
    if (QLineEdit* edit = Edit()) edit->setText(FromCp850(text.c_str()));
}

MRESULT EntryFieldWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    QLineEdit* edit = Edit();
    if (edit == nullptr) return nullptr;
    switch (msg) {
        case EM_SETTEXTLIMIT: {
            // Read as signed: 0xFFFF becomes -1 and is refused, while 0 is accepted. Text already
            // longer than the new limit is truncated by Qt.
            const auto limit = static_cast<SHORT>(SHORT1FROMMP(mp1));
            if (limit < 0) return MRFROMSHORT(FALSE);
            edit->setMaxLength(limit);
            return MRFROMSHORT(TRUE);
        }
        case EM_QUERYCHANGED: {
            // Asking clears the mark, so a second query without an edit in between answers FALSE.
            const bool was = changed_;
            changed_ = false;
            return MRFROMSHORT(was ? TRUE : FALSE);
        }
        default:
            return ControlWindow::Proc(msg, mp1, mp2);
    }
}

}  // namespace pmwin

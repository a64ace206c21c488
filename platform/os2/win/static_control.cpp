// Static controls: texts, icons from the resource table or the system's pictures, group
// boxes and plain rectangles. They never take the focus.
#include <QRegularExpression>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/resources.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/text_cp850.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

constexpr ULONG kStaticKind = 0x007F;

// DT_RIGHT is tested last and so wins over DT_CENTER, while DT_VCENTER wins over DT_BOTTOM; with
// none set the text sits top left.
Qt::Alignment AlignmentOf(ULONG style) {
    Qt::Alignment a = Qt::AlignLeft;
    if ((style & DT_CENTER) != 0) a = Qt::AlignHCenter;
    if ((style & DT_RIGHT) != 0) a = Qt::AlignRight;
    if ((style & DT_VCENTER) != 0) return a | Qt::AlignVCenter;
    if ((style & DT_BOTTOM) != 0) return a | Qt::AlignBottom;
    return a | Qt::AlignTop;
}

QString Shown(const std::string& text, ULONG style) {
    if ((style & DT_MNEMONIC) == 0) return FromCp850(text.c_str());
    QString s = MnemonicText(text.c_str());
    // Drops each & in s that is not followed by another, which also takes the second of a pair:
    // "&Open && run" is already "Open & run" here. The next step shortens what longer runs leave,
    // so "&&&&" goes through "&&&" to "&&".
    s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return s.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

void StaticWindow::Create(QWidget* parent, const char* text, ULONG style, const char* font) {
    style_ = style;
    Window::SetText(text);
    auto* label = new QLabel(parent);
    label->setFocusPolicy(Qt::NoFocus);
    // Without this QLabel guesses the format and could render a text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    if (font != nullptr) label->setFont(PresentationFont(font));
    const ULONG kind = style & kStaticKind;
    if (kind == SS_TEXT) {
        label->setAlignment(AlignmentOf(style));
        label->setWordWrap((style & DT_WORDBREAK) != 0);
        label->setText(Shown(text, style));
    } else if (kind == SS_GROUPBOX) {
        label->setFrameStyle(QFrame::Box | QFrame::Sunken);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setText(Shown(text, style));
    } else if (kind == SS_FGNDFRAME || kind == SS_BKGNDFRAME) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    } else if (kind == SS_FGNDRECT || kind == SS_BKGNDRECT) {
        label->setAutoFillBackground(true);
    }
    // Comes before the picture is set, because SetPointer reaches the label through widget_ and
    // not through the local variable.
    Bind(label);
    if (kind == SS_ICON || kind == SS_SYSICON) {
        label->setAlignment(Qt::AlignCenter);
        // For the icon kinds the text is a reference, not a caption: "#3" names a system pointer
        // id or a resource id, and any other form leaves the label empty.
        if (auto id = ResourceIdFromText(text)) {
            SetPointer(kind == SS_SYSICON ? SystemPointer(*id)
                                          : WinLoadPointer(HWND_DESKTOP, 0, *id));
        }
    }
}

void StaticWindow::SetPointer(HPOINTER pointer) {
    // Stored even without a label, so SM_QUERYHANDLE still answers with it.
    pointer_ = pointer;
    auto* label = qobject_cast<QLabel*>(widget_.data());
    if (label == nullptr) return;
    label->setPixmap(PointerPixmap(pointer));
}

void StaticWindow::SetText(const std::string& text) {
    Window::SetText(text);
    auto* label = qobject_cast<QLabel*>(widget_.data());
    const ULONG kind = style_ & kStaticKind;
    // Other kinds only store the text; QLabel drops its pixmap when a text is set, so an icon
    // would vanish.
    if (label != nullptr && (kind == SS_TEXT || kind == SS_GROUPBOX))
        label->setText(Shown(text, style_));
}

MRESULT StaticWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case SM_SETHANDLE:
            SetPointer(LONGFROMMP(mp1));
            return MRFROMLONG(pointer_);
        case SM_QUERYHANDLE:
            return MRFROMLONG(pointer_);
        default:
            return ControlWindow::Proc(msg, mp1, mp2);
    }
}

}  // namespace pmwin

// List boxes: single selection, items of one height (so that inserting stays cheap), repaints
// held back during bursts of inserts, and notifications to the owner. Enter in a list box is
// the list's own (LN_ENTER); it never reaches the dialog's default button.
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cstring>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/text_cp850.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

// During a burst of inserts the list is redrawn at most this often.
constexpr int kRepaintHoldMs = 15;
constexpr int kFocusFrameWidth = 2;

// Each line of a list is measured once for its text and the list's font. A list that scrolls
// sideways has lines of their own widths, and Qt measures every line again at each layout,
// which comes after every insert: a log of n lines had its texts laid out n times each.
class MeasuredOnce : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (option.font != font_) {
            sizes_.clear();
            font_ = option.font;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (const auto known = sizes_.constFind(text); known != sizes_.cend()) return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        sizes_.insert(text, size);
        return size;
    }
    // A new style measures anew.
    void Forget() { sizes_.clear(); }

private:
    mutable QFont font_;
    mutable QHash<QString, QSize> sizes_;
};

class ListWidget : public QListWidget {
public:
    ListWidget(HWND hwnd, QWidget* parent) : QListWidget(parent), hwnd_(hwnd) {}

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::StyleChange)
            if (auto* measured = dynamic_cast<MeasuredOnce*>(itemDelegate())) measured->Forget();
        QListWidget::changeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            Notify(LN_ENTER);
            e->accept();
            return;
        }
        QListWidget::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QListWidget::mouseDoubleClickEvent(e);
        Notify(LN_ENTER);
    }
    void focusInEvent(QFocusEvent* e) override {
        QListWidget::focusInEvent(e);
        viewport()->update();
        Notify(LN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QListWidget::focusOutEvent(e);
        viewport()->update();
        Notify(LN_KILLFOCUS);
    }
    // A list with the focus shows a frame inside its border, whatever the style draws (some
    // draw none, or only after a Tab): the user always sees where the keys go.
    void paintEvent(QPaintEvent* e) override {
        QListWidget::paintEvent(e);
        if (!hasFocus()) return;
        QPainter painter(viewport());
        const QRect r = viewport()->rect();
        const QColor colour = palette().color(QPalette::Highlight);
        const int w = kFocusFrameWidth;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
        painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    }

private:
    void Notify(USHORT code) {
        if (auto w = Registry::Find(hwnd_)) w->NotifyOwner(code);
    }
    HWND hwnd_;
};

USHORT CopyOut(const QString& text, USHORT capacity, char* buffer) {
    if (buffer == nullptr || capacity == 0) return 0;
    const std::string bytes = ToCp850(text);
    const size_t n = std::min<size_t>(bytes.size(), capacity - 1u);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return static_cast<USHORT>(n);
}

}  // namespace

void ListBoxWindow::Create(QWidget* parent, ULONG style, const char* font) {
    auto* list = new ListWidget(Handle(), parent);
    list->setItemDelegate(new MeasuredOnce(list));
    // Uniform sizes would take every line's width from the first one: a list
    // that scrolls sideways must measure each line to reach the widest.
    list->setUniformItemSizes((style & LS_HORZSCROLL) == 0);
    list->setSelectionMode((style & LS_MULTIPLESEL) != 0 ? QAbstractItemView::MultiSelection
                                                         : QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy((style & LS_HORZSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideNone);
    list->setFont(PresentationFont(font));
    list->setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    const HWND self = Handle();
    QObject::connect(list, &QListWidget::itemSelectionChanged, [self] {
        if (auto w = Registry::Find(self)) w->NotifyOwner(LN_SELECT);
    });
    Bind(list);
}

void ListBoxWindow::HoldRepaints() {
    QListWidget* list = List();
    if (holding_ || list == nullptr) return;
    holding_ = true;
    list->viewport()->setUpdatesEnabled(false);
    const HWND self = Handle();
    QTimer::singleShot(kRepaintHoldMs, list, [this, self] {
        if (!Registry::Find(self)) return;
        holding_ = false;
        if (QListWidget* l = List()) {
            l->viewport()->setUpdatesEnabled(true);
            l->viewport()->update();
        }
    });
}

MRESULT ListBoxWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    QListWidget* list = List();
    if (list == nullptr) return nullptr;
    const int count = list->count();
    const auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    switch (msg) {
        case LM_QUERYITEMCOUNT:
            return MRFROMSHORT(static_cast<USHORT>(count));
        case LM_INSERTITEM: {
            const QString text = FromCp850(static_cast<const char*>(PVOIDFROMMP(mp2)));
            int at = index;
            if (index == LIT_END || index >= count) {
                at = count;
            } else if (index == -2 || index == -3) {  // sorted ascending, descending
                at = 0;
                while (at < count) {
                    const int cmp =
                        QString::compare(list->item(at)->text(), text, Qt::CaseInsensitive);
                    if (index == -2 ? cmp > 0 : cmp < 0) break;
                    ++at;
                }
            } else if (index < 0) {
                return MRFROMSHORT(static_cast<USHORT>(LIT_ERROR));
            }
            HoldRepaints();
            list->insertItem(at, text);
            return MRFROMSHORT(static_cast<USHORT>(at));
        }
        case LM_SETTOPINDEX:
            if (index < 0) return MRFROMSHORT(FALSE);
            if (index >= count - 1) {
                list->scrollToBottom();
            } else {
                list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
            }
            return MRFROMSHORT(TRUE);
        case LM_QUERYTOPINDEX: {
            if (count == 0) return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
            QListWidgetItem* top = list->itemAt(1, 1);
            return MRFROMSHORT(static_cast<USHORT>(top != nullptr ? list->row(top) : 0));
        }
        case LM_DELETEITEM:
            if (index < 0 || index >= count) return MRFROMSHORT(static_cast<USHORT>(count));
            delete list->takeItem(index);
            return MRFROMSHORT(static_cast<USHORT>(list->count()));
        case LM_DELETEALL:
            list->clear();
            return MRFROMSHORT(TRUE);
        case LM_SELECTITEM: {
            const bool select = SHORT1FROMMP(mp2) != 0;
            if (index == LIT_NONE && !select) {
                list->clearSelection();
                return MRFROMSHORT(TRUE);
            }
            if (index < 0 || index >= count) return MRFROMSHORT(FALSE);
            if (select) {
                list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            } else {
                list->item(index)->setSelected(false);
            }
            return MRFROMSHORT(TRUE);
        }
        case LM_QUERYSELECTION:
            for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
                if (list->item(i)->isSelected()) return MRFROMSHORT(static_cast<USHORT>(i));
            }
            return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
        case LM_SETITEMTEXT:
            if (index < 0 || index >= count) return MRFROMSHORT(FALSE);
            list->item(index)->setText(FromCp850(static_cast<const char*>(PVOIDFROMMP(mp2))));
            return MRFROMSHORT(TRUE);
        case LM_QUERYITEMTEXTLENGTH:
            if (index < 0 || index >= count) return MRFROMSHORT(static_cast<USHORT>(LIT_ERROR));
            return MRFROMSHORT(static_cast<USHORT>(ToCp850(list->item(index)->text()).size()));
        case LM_QUERYITEMTEXT: {
            auto* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
            const USHORT capacity = SHORT2FROMMP(mp1);
            if (index < 0 || index >= count) {
                CopyOut(QString(), capacity, buffer);
                return MRFROMSHORT(0);
            }
            return MRFROMSHORT(CopyOut(list->item(index)->text(), capacity, buffer));
        }
        default:
            return ControlWindow::Proc(msg, mp1, mp2);
    }
}

}  // namespace pmwin

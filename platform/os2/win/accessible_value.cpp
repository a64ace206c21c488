// A drawn progress bar for accessibility tools: a child widget over the bar that paints
// nothing and takes no input, with an accessible interface of role ProgressBar and a value.
#include "platform/os2/win/accessible_value.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

class DrawnProgress : public QWidget {
public:
    explicit DrawnProgress(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    int Percent() const { return percent_; }
    void SetPercent(int percent) { percent_ = percent; }

private:
    int percent_ = 0;
};

class DrawnProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DrawnProgressAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(Bar()->Percent()) + QStringLiteral(" %");
        if (t == QAccessible::Name) return QStringLiteral("Progress");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->Percent(); }
    void setCurrentValue(const QVariant&) override {}  // the program alone moves the bar
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    DrawnProgress* Bar() const { return static_cast<DrawnProgress*>(widget()); }
};

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
    auto* bar = dynamic_cast<DrawnProgress*>(object);
    return bar ? new DrawnProgressAccessible(bar) : nullptr;
}

void Update(HWND hwnd, RECTL area, int percent) {
    auto dialog = FindAs<DialogWindow>(hwnd);
    // On the widget the background is painted on: the dialog, or its scrolled page.
    QWidget* widget = dialog ? dialog->ClientWidget() : nullptr;
    if (widget == nullptr) return;
    static const bool installed = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)installed;
    // Found by its type (it has no meta-object of its own for findChild to tell it by).
    DrawnProgress* bar = nullptr;
    for (QObject* child : widget->children())
        if ((bar = dynamic_cast<DrawnProgress*>(child)) != nullptr) break;
    if (bar == nullptr) {
        bar = new DrawnProgress(widget);
        bar->lower();
        bar->show();
    }
    const int height = dialog->SurfaceRef()->Height();
    bar->setGeometry(QRect(area.xLeft, height - area.yTop,
                           std::max<LONG>(1, area.xRight - area.xLeft),
                           std::max<LONG>(1, area.yTop - area.yBottom)));
    if (bar->Percent() == percent) return;
    bar->SetPercent(percent);
    QAccessibleValueChangeEvent changed(bar, percent);
    QAccessible::updateAccessibility(&changed);
}

// The last value given for each dialog's bar, until the window thread takes it: a bar moved
// after every track is read out at its latest value, not at each one on the way.
struct Pending {
    HWND hwnd;
    RECTL area;
    int percent;
};
std::mutex pendingMutex;
std::vector<Pending> pending, updating;

void UpdatePending() {
    {
        std::lock_guard lock(pendingMutex);
        std::swap(pending, updating);
    }
    for (const Pending& p : updating) Update(p.hwnd, p.area, p.percent);
    updating.clear();
}

// From other threads at most once a screen frame, as the bar's redraw.
RepeatingTask updateTask(UpdatePending, kScreenFrame);

}  // namespace
}  // namespace pmwin

BOOL WinSetAccessibleProgress(HWND hwnd, const RECTL* area, LONG percent) {
    using namespace pmwin;
    if (area == nullptr || !FindAs<DialogWindow>(hwnd)) return FALSE;
    const Pending value{hwnd, *area, static_cast<int>(std::clamp<LONG>(percent, 0, 100))};
    {
        std::lock_guard lock(pendingMutex);
        auto same = std::find_if(pending.begin(), pending.end(),
                                 [hwnd](const Pending& p) { return p.hwnd == hwnd; });
        if (same == pending.end()) {
            pending.push_back(value);
        } else {
            *same = value;
        }
    }
    // Always queued, also on the window thread: the bar is drawn during paints, when no
    // widget may be moved or shown. There it is taken at the next turn of the event loop.
    if (IsWindowThread()) return PostTask(UpdatePending) ? TRUE : FALSE;
    return updateTask.Queue() ? TRUE : FALSE;
}

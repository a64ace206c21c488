// Dialogs from templates: WinDlgBox and its modal run, WinDismissDlg, WinDefDlgProc and the
// mapping of dialog units.
#include <cstdio>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/dialog_window.h"
#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/resources.h"
#include "platform/os2/win/surface.h"
#include "platform/os2/win/system_values.h"
#include "platform/os2/win/text_cp850.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

// An entry field with ES_MARGIN draws its frame around the template's rectangle.
constexpr int kEntryMargin = 3;
// Icons are shown at their own size, centred on the template's rectangle.
constexpr int kIconSize = 32;

// The far edges are the converted corner plus the converted size, so controls of equal size in the
// template come out equal in pixels wherever they stand.
RECTL ItemRect(const StoredItem& item, const DialogUnits& u) {
    const LONG x = u.X(item.x);
    const LONG y = u.Y(item.y);
    return RECTL{x, y, x + u.X(item.cx), y + u.Y(item.cy)};
}

RECTL Grow(const RECTL& r, int dx, int dy) {
    return RECTL{r.xLeft - dx, r.yBottom - dy, r.xRight + dx, r.yTop + dy};
}

// The dialog must have its widget and surface by now: the control's widget becomes a child of the
// first, and the height of the second turns the template's lower-left origin into Qt's. Each
// branch registers a window, makes its widget and leaves it in control for the shared steps at the
// end.
void CreateControl(DialogWindow& dialog, const StoredItem& item, const DialogUnits& u) {
    QWidget* parent = dialog.ClientWidget();
    const int height = dialog.SurfaceRef()->Height();
    const char* text = item.text.c_str();
    const char* font = item.font.empty() ? nullptr : item.font.c_str();
    RECTL rect = ItemRect(item, u);
    std::shared_ptr<ControlWindow> control;
    if (item.windowClass == WC_BUTTON) {
        auto button = std::make_shared<ButtonWindow>(dialog.Handle(), dialog.Handle(), item.id);
        Registry::Add(button);
        button->Create(parent, text, item.style);
        control = button;
    } else if (item.windowClass == WC_LISTBOX) {
        auto list = std::make_shared<ListBoxWindow>(dialog.Handle(), dialog.Handle(), item.id);
        Registry::Add(list);
        list->Create(parent, item.style, font);
        control = list;
    } else if (item.windowClass == WC_ENTRYFIELD) {
        auto entry = std::make_shared<EntryFieldWindow>(dialog.Handle(), dialog.Handle(), item.id);
        Registry::Add(entry);
        entry->Create(parent, text, item.style, font);
        if ((item.style & ES_MARGIN) != 0) rect = Grow(rect, kEntryMargin, kEntryMargin);
        control = entry;
    } else if (item.windowClass == WC_STATIC) {
        auto stat = std::make_shared<StaticWindow>(dialog.Handle(), dialog.Handle(), item.id);
        Registry::Add(stat);
        stat->Create(parent, text, item.style, font);
        // The kind is a number in the low seven bits, not a flag, so the other style bits are
        // masked off before it is compared.
        const ULONG kind = item.style & 0x7F;
        if (kind == SS_ICON || kind == SS_SYSICON) {
            // Half of the missing pixels go on each side, rounded up: a width of 20 gives (32 - 20
            // + 1) / 2 = 6 and ends at 32, a width of 21 also gives 6 and ends at 33. A rectangle
            // of 32 or more stays as it is.
            const int dx = std::max<int>(0, kIconSize - (rect.xRight - rect.xLeft) + 1) / 2;
            const int dy = std::max<int>(0, kIconSize - (rect.yTop - rect.yBottom) + 1) / 2;
            rect = Grow(rect, dx, dy);
        }
        control = stat;
    } else {
        std::fprintf(stderr, "pmwin: dialog %u: control %u of class %s is not supported\n",
                     dialog.Id(), item.id, item.windowClass.c_str());
        // Only this item is left out; the dialog is still built with the others.
        return;
    }
    // Placed after the branches, because an entry field or an icon may have grown its rectangle
    // there.
    control->Place(rect, height);
    QWidget* widget = control->Widget();
    widget->setEnabled((item.style & WS_DISABLED) == 0);
    widget->setVisible((item.style & WS_VISIBLE) != 0);
}

// Registers the dialog first, as its handle is the parent and owner of each control, then makes
// its widget and surface, and only then the controls that need both. The dialog is not shown here;
// RunModal does that.
HWND CreateDialogFromTemplate(HWND parent, HWND owner, PFNWP proc, const StoredDialog& t) {
    auto dialog = std::make_shared<DialogWindow>(parent, owner, t.id, proc, t.style, t.frameFlags);
    const HWND hwnd = Registry::Add(dialog);
    const DialogUnits u = DialogUnitSize();
    int x = u.X(t.x);
    int y = u.Y(t.y);
    QWidget* ownerWidget = nullptr;
    if (auto o = FindAs<DialogWindow>(owner)) ownerWidget = o->Widget();
    // Under a parent dialog the template's position counts from that dialog's lower left corner;
    // with another parent it is taken as a screen position.
    if (auto p = FindAs<DialogWindow>(parent)) {
        const SWP pos = p->Position();
        x += pos.x;
        y += pos.y;
    }
    dialog->CreateWidget(ownerWidget, FromCp850(t.title.c_str()), x, y, u.X(t.cx), u.Y(t.cy));
    if ((t.frameFlags & FCF_SYSMENU) != 0) dialog->SetSystemMenu(CreateSystemMenu(hwnd));
    for (const StoredItem& item : t.items) CreateControl(*dialog, item, u);
    return hwnd;
}

// Goes by the order of the template, not by the place on the screen; a tab stop that is hidden is
// passed over.
HWND FirstTabStop(const StoredDialog& t, HWND dialog) {
    for (const StoredItem& item : t.items) {
        if ((item.style & WS_TABSTOP) != 0 && (item.style & WS_VISIBLE) != 0)
            return Registry::ChildFromId(dialog, item.id);
    }
    return NULLHANDLE;
}

// WM_DESTROY goes out while the handle is still registered, so that the procedure can still use
// it. After the removal the local shared pointer keeps the window object alive to the end of this
// function.
void DestroyDialog(HWND hwnd) {
    auto dialog = FindAs<DialogWindow>(hwnd);
    if (!dialog) return;
    dialog->Proc(WM_DESTROY, nullptr, nullptr);
    DialogWidget* widget = dialog->Dialog();
    Registry::Remove(hwnd);
    if (widget != nullptr) {
        // Comes before hiding and deleting, since both can still bring events to the widget's
        // handlers, which test window_ before they use it.
        widget->Detach();
        widget->hide();
        delete widget;
    }
}

// Runs a dialog from creation to destruction and returns its result. WM_INITDLG arrives with all
// controls made but nothing shown; a procedure that dismisses the dialog there makes RunModal
// return at once, without showing it.
USHORT RunDialog(HWND parent, HWND owner, PFNWP proc, const StoredDialog& t, PVOID params) {
    const HWND hwnd = CreateDialogFromTemplate(parent, owner, proc, t);
    auto dialog = FindAs<DialogWindow>(hwnd);
    dialog->Proc(WM_INITDLG, MPFROMHWND(FirstTabStop(t, hwnd)), params);
    const USHORT result = dialog->RunModal();
    DestroyDialog(hwnd);
    return result;
}

}  // namespace
}  // namespace pmwin

using namespace pmwin;

USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                 PVOID pCreateParams) {
    if (hmod != 0 || !WindowSystemUp()) return DID_ERROR;
    auto t = FindDialogResource(idDlg);
    if (!t) return DID_ERROR;
    // Widgets belong to the window thread, so a call from another thread is carried over and waits
    // for the dialog's end. That is why the lambda can refer to the caller's locals; the result
    // travels back as a short in an MRESULT.
    if (!IsWindowThread()) {
        return SHORT1FROMMR(CallOnWindowThread([&] {
            return MRFROMSHORT(RunDialog(hwndParent, hwndOwner, pfnDlgProc, *t, pCreateParams));
        }));
    }
    return RunDialog(hwndParent, hwndOwner, pfnDlgProc, *t, pCreateParams);
}

// Carried to the window thread, because Dismiss changes widgets and reads the list of modal runs,
// which has no lock.
BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult) {
    return SHORT1FROMMR(CallOnWindowThread(hwndDlg, [usResult](Window& w) {
        auto* dialog = dynamic_cast<DialogWindow*>(&w);
        if (dialog == nullptr) return MRFROMSHORT(FALSE);
        dialog->Dismiss(usResult);
        return MRFROMSHORT(TRUE);
    }));
}

MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2) {
    return CallOnWindowThread(hwndDlg, [msg, mp1, mp2](Window& w) {
        auto* dialog = dynamic_cast<DialogWindow*>(&w);
        return dialog != nullptr ? dialog->DefaultProc(msg, mp1, mp2) : MRESULT{};
    });
}

// The handle is only checked: the units are the same for each dialog. Points are converted in
// place, and a count of 0 succeeds without touching the array.
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, USHORT cwpt, BOOL fCalcWindowCoords) {
    if (prgwptl == nullptr || !FindAs<DialogWindow>(hwndDlg)) return FALSE;
    const DialogUnits u = DialogUnitSize();
    for (USHORT i = 0; i < cwpt; ++i) {
        POINTL& p = prgwptl[i];
        if (fCalcWindowCoords) {
            p = POINTL{u.X(p.x), u.Y(p.y)};
        } else {
            // The way back to dialog units, in whole numbers: with characters 8 wide and 16 high,
            // the point (20, 32) becomes (10, 16), and x = 21 also gives 10, as the division drops
            // the rest.
            p = POINTL{p.x * 4 / u.charWidth, p.y * 8 / u.charHeight};
        }
    }
    return TRUE;
}

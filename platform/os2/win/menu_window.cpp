// Menus as the system menu needs them: items found by id or position and deleted, the frame's
// system menu with its standard pull-down.
#include <cstring>

#include "platform/os2/win/controls.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/window.h"

namespace pmwin {
namespace {

// The system menu's pull-down as the frame makes it; trimming removes what a dialog does not
// offer.
struct StandardItem {
    USHORT id;
    USHORT style;
    const char* text;
};
// Array order becomes item position, counted from 0, so SC_CLOSE sits at 6. Both separators have
// id 0, and a lookup by that id stops at the first.
constexpr StandardItem kSystemItems[] = {
    {SC_RESTORE, MIS_TEXT, "~Restore\tAlt+F5"},
    {SC_MOVE, MIS_TEXT, "~Move\tAlt+F7"},
    {SC_SIZE, MIS_TEXT, "~Size\tAlt+F8"},
    {SC_MINIMIZE, MIS_TEXT, "Mi~nimize\tAlt+F9"},
    {SC_MAXIMIZE, MIS_TEXT, "Ma~ximize\tAlt+F10"},
    {0, MIS_SEPARATOR, ""},
    {SC_CLOSE, MIS_TEXT, "~Close\tAlt+F4"},
    {0, MIS_SEPARATOR, ""},
    {SC_TASKMANAGER, MIS_TEXT, "~Task Manager...\tCtrl+Esc"},
};

}  // namespace

void MenuWindow::Append(USHORT id, USHORT style, USHORT attribute, const std::string& text,
                        HWND submenu) {
    // The position stored here is not updated when items before it are inserted or deleted;
    // MM_QUERYITEM puts the current index in its answer instead.
    MENUITEM item{static_cast<SHORT>(items_.size()), style, attribute, id, submenu, 0};
    items_.push_back(Item{item, text});
}

MRESULT MenuWindow::Proc(USHORT msg, MPARAM mp1, MPARAM mp2) {
    const USHORT word1 = SHORT1FROMMP(mp1);
    const bool searchSubmenus = SHORT2FROMMP(mp1) != 0;
    switch (msg) {
        case MM_QUERYITEMCOUNT:
            return MRFROMSHORT(static_cast<USHORT>(items_.size()));
        case MM_ITEMIDFROMPOSITION: {
            // Read as signed, so 0xFFFF becomes -1 and is refused instead of being taken as
            // position 65535.
            const auto pos = static_cast<SHORT>(word1);
            if (pos < 0 || pos >= static_cast<SHORT>(items_.size()))
                return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
            return MRFROMSHORT(items_[pos].item.id);
        }
        case MM_QUERYITEM: {
            for (size_t i = 0; i < items_.size(); ++i) {
                if (items_[i].item.id == word1) {
                    // With a null mp2 the message only tests whether the id exists.
                    if (auto* out = static_cast<MENUITEM*>(PVOIDFROMMP(mp2))) {
                        *out = items_[i].item;
                        // After the separator at 5 is deleted, SC_CLOSE still stores 6 but is
                        // reported at 5.
                        out->iPosition = static_cast<SHORT>(i);
                    }
                    return MRFROMSHORT(TRUE);
                }
                // An item's own id is tested before its submenu is searched. FALSE travels as a
                // null MRESULT, so a non-null answer means the submenu found the id and filled the
                // caller's record, with the position inside that submenu.
                if (searchSubmenus && items_[i].item.hwndSubMenu != 0) {
                    if (auto sub = Registry::Find(items_[i].item.hwndSubMenu);
                        sub && sub->Proc(msg, mp1, mp2) != nullptr)
                        return MRFROMSHORT(TRUE);
                }
            }
            return MRFROMSHORT(FALSE);
        }
        case MM_DELETEITEM: {
            for (size_t i = 0; i < items_.size(); ++i) {
                if (items_[i].item.id == word1) {
                    // The submenu leaves the registry before the erase, because the item holds the
                    // handle needed to remove it.
                    if (items_[i].item.hwndSubMenu != 0)
                        Registry::Remove(items_[i].item.hwndSubMenu);
                    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                    return MRFROMSHORT(static_cast<USHORT>(items_.size()));
                }
                // The submenu's answer is dropped and the loop goes on, so the count returned is
                // this menu's own: deleting SC_SIZE through the system menu bar answers 1, not 8.
                if (searchSubmenus && items_[i].item.hwndSubMenu != 0) {
                    if (auto sub = Registry::Find(items_[i].item.hwndSubMenu))
                        sub->Proc(msg, mp1, mp2);
                }
            }
            return MRFROMSHORT(static_cast<USHORT>(items_.size()));
        }
        case MM_INSERTITEM: {
            const auto* in = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
            if (in == nullptr) return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
            const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
            Item item{*in, text != nullptr ? text : ""};
            // A negative position such as MIT_END appends, and one past the end is clamped: 20 in
            // a menu of 9 items gives 9. The answer is the index really used.
            size_t at =
                in->iPosition < 0 ? items_.size() : std::min<size_t>(in->iPosition, items_.size());
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
            return MRFROMSHORT(static_cast<USHORT>(at));
        }
        default:
            return nullptr;
    }
}

HWND CreateSystemMenu(HWND dialog) {
    auto bar = std::make_shared<MenuWindow>(dialog, dialog, FID_SYSMENU);
    // The bar is registered first because the pull-down is constructed with its handle.
    const HWND barHandle = Registry::Add(bar);
    auto pulldown = std::make_shared<MenuWindow>(barHandle, barHandle, SC_SYSMENU);
    const HWND pulldownHandle = Registry::Add(pulldown);
    for (const StandardItem& s : kSystemItems) pulldown->Append(s.id, s.style, 0, s.text);
    // The bar's single item links to the pull-down, so a message sent to the bar reaches the
    // standard items only with the submenu flag set in mp1's high word.
    bar->Append(SC_SYSMENU, MIS_SUBMENU | MIS_BITMAP, 0, "", pulldownHandle);
    return barHandle;
}

}  // namespace pmwin

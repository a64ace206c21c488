/*
 * Keeps process-wide tables of dialog templates, icon images and pointer handles behind one mutex.
 * Registration copies or converts its input first and takes the lock only to store the result;
 * lookups hand back copies, so a caller never holds a reference into a map after the lock is gone.
 * Ordinary and system pointers draw their handles from one counter, and a system pointer starts
 * with a null image that PointerPixmap later turns into a picture of the current style.
 */
#include "platform/os2/win/resources.h"

#include <QApplication>
#include <QStyle>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/os2/win/pmwin.h"

namespace pmwin {
namespace {

std::mutex tableMutex;
std::map<USHORT, StoredDialog> dialogs;
std::map<USHORT, QImage> icons;
std::map<HPOINTER, QImage> pointers;
std::map<USHORT, HPOINTER> systemPointers;
HPOINTER nextPointer = 0x00200000;

// The display adapter's 16 colours in IRGB order, as the icon rows write them.
constexpr std::array<QRgb, 16> kIconPalette = {
    0xFF000000, 0xFF000080, 0xFF008000, 0xFF008080, 0xFF800000, 0xFF800080, 0xFF808000, 0xFFC0C0C0,
    0xFF808080, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF,
};

std::string Copy(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

}  // namespace

std::optional<StoredDialog> FindDialogResource(USHORT id) {
    std::lock_guard lock(tableMutex);
    auto it = dialogs.find(id);
    if (it == dialogs.end()) return std::nullopt;
    return it->second;
}

std::optional<QImage> FindIconResource(USHORT id) {
    std::lock_guard lock(tableMutex);
    auto it = icons.find(id);
    if (it == icons.end()) return std::nullopt;
    return it->second;
}

HPOINTER AddPointer(const QImage& image) {
    std::lock_guard lock(tableMutex);
    const HPOINTER h = nextPointer++;
    pointers[h] = image;
    return h;
}

std::optional<QImage> PointerImage(HPOINTER pointer) {
    std::lock_guard lock(tableMutex);
    auto it = pointers.find(pointer);
    if (it == pointers.end()) return std::nullopt;
    return it->second;
}

bool RemovePointer(HPOINTER pointer) {
    std::lock_guard lock(tableMutex);
    for (auto& [id, h] : systemPointers) {
        if (h == pointer) return false;  // system pointers are never destroyed
    }
    // False as well for an unknown handle or one already removed.
    return pointers.erase(pointer) == 1;
}

// Creates the handle on the first request and returns the same one afterwards; an id outside the
// SPTR_ range gets NULLHANDLE and leaves no entry.
HPOINTER SystemPointer(USHORT id) {
    if (id < SPTR_HANDICON || id > SPTR_NOTEICON) return NULLHANDLE;
    std::lock_guard lock(tableMutex);
    auto it = systemPointers.find(id);
    if (it != systemPointers.end()) return it->second;
    const HPOINTER h = nextPointer++;
    pointers[h] = QImage();  // drawn by the style when first shown
    systemPointers[id] = h;
    return h;
}

QPixmap PointerPixmap(HPOINTER pointer) {
    USHORT system = 0;
    {
        std::lock_guard lock(tableMutex);
        auto it = pointers.find(pointer);
        if (it == pointers.end()) return QPixmap();
        // A null image marks a picture to be taken from the style, so its system id is looked up
        // while the lock is still held; the style is asked after the lock is released.
        if (!it->second.isNull()) return QPixmap::fromImage(it->second);
        for (auto& [id, h] : systemPointers) {
            if (h == pointer) system = id;
        }
    }
    // Stands for SPTR_ ids without a case below, and for an ordinary handle whose image is null,
    // where system stays 0.
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    switch (system) {
        case SPTR_HANDICON:
            which = QStyle::SP_MessageBoxCritical;
            break;
        case SPTR_QUESICON:
            which = QStyle::SP_MessageBoxQuestion;
            break;
        case SPTR_BANGICON:
            which = QStyle::SP_MessageBoxWarning;
            break;
        default:
            break;
    }
    return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

std::optional<USHORT> ResourceIdFromText(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + 1, &end, 10);
    // The whole rest must be a number that fits a USHORT: "#12" gives 12, while "#12x" stops at
    // the x and "#65536" is too large.
    if (*end != '\0' || value < 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<USHORT>(value);
}

}  // namespace pmwin

void RegisterDialogResource(const DlgTemplate& dialog) {
    pmwin::StoredDialog stored{
        dialog.id,    pmwin::Copy(dialog.title), dialog.x, dialog.y, dialog.cx, dialog.cy,
        dialog.style, dialog.frameFlags,         {}};
    for (const DlgItemTemplate& item : dialog.items) {
        stored.items.push_back(pmwin::StoredItem{
            pmwin::Copy(item.windowClass), pmwin::Copy(item.text), item.id, item.x, item.y, item.cx,
            item.cy, item.style, pmwin::Copy(item.font)});
    }
    std::lock_guard lock(pmwin::tableMutex);
    // Registering an id again replaces the earlier template.
    pmwin::dialogs[dialog.id] = std::move(stored);
}

BOOL RegisterIconResource(USHORT idres, USHORT cx, USHORT cy, const char* const* rows) {
    if (rows == nullptr || cx == 0 || cy == 0) return FALSE;
    QImage image(cx, cy, QImage::Format_ARGB32);
    for (int y = 0; y < cy; ++y) {
        const char* row = rows[y];
        // A longer row is accepted and its extra characters are ignored. Failure returns before
        // the table is touched, so an icon already registered under this id stays.
        if (row == nullptr || std::strlen(row) < cx) return FALSE;
        for (int x = 0; x < cx; ++x) {
            const char c = row[x];
            if (c == '.') {
                image.setPixel(x, y, 0);
                continue;
            }
            const char* digits = "0123456789abcdef";
            // Folds upper case to lower and uses the offset as the palette index: 'C' becomes 'c',
            // found at 12, which is 0xFFFF0000.
            const char* at = std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
            if (at == nullptr || c == '\0') return FALSE;
            image.setPixel(x, y, pmwin::kIconPalette[at - digits]);
        }
    }
    std::lock_guard lock(pmwin::tableMutex);
    pmwin::icons[idres] = image;
    return TRUE;
}

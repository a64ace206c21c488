// The resource table behind RegisterDialogResource and RegisterIconResource, and the pointer
// handles that WinLoadPointer gives out.
#pragma once

#include <QImage>
#include <QPixmap>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2/win/pm_resources.h"

namespace pmwin {

// A template with its texts copied, so that the registering code may free its own.
struct StoredItem {
    std::string windowClass;
    std::string text;
    USHORT id;
    SHORT x, y, cx, cy;
    ULONG style;
    std::string font;
};
struct StoredDialog {
    USHORT id;
    std::string title;
    SHORT x, y, cx, cy;
    ULONG style;
    ULONG frameFlags;
    std::vector<StoredItem> items;
};

std::optional<StoredDialog> FindDialogResource(USHORT id);
std::optional<QImage> FindIconResource(USHORT id);

// Pointer handles: an image each.
HPOINTER AddPointer(const QImage& image);
std::optional<QImage> PointerImage(HPOINTER pointer);
bool RemovePointer(HPOINTER pointer);
// System pointers are drawn by the style when first shown.
HPOINTER SystemPointer(USHORT id);
// The picture of a pointer; window thread only.
QPixmap PointerPixmap(HPOINTER pointer);

// "#123" names resource 123.
std::optional<USHORT> ResourceIdFromText(const std::string& text);

}  // namespace pmwin

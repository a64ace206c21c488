// The program's own resources: dialog templates and icons, registered by id at start-up and
// found by WinDlgBox and WinLoadPointer with module handle 0.
//
// A dialog template gives the dialog frame and its controls in dialog units, origin at the
// lower left (of the desktop for the frame, of the frame for the controls), as a resource
// compiler would lay them down:
//
//     const DlgTemplate kAsk = {
//         .id = 300, .title = "Question", .x = 10, .y = 10, .cx = 120, .cy = 60,
//         .style = FS_DLGBORDER, .frameFlags = FCF_TITLEBAR | FCF_SYSMENU,
//         .items = {
//             {WC_STATIC, "Go on?", 301, 8, 36, 100, 8, SS_TEXT | DT_CENTER | WS_VISIBLE},
//             {WC_BUTTON, "~Yes", 6, 8, 4, 40, 14, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP |
//                                                  WS_VISIBLE},
//         }};
//     RegisterDialogResource(kAsk);
//
// Icon statics carry the icon id as text: "#100". A static with SS_SYSICON names a system
// pointer the same way ("#14").
//
// The frame's height includes the title bar as on OS/2; the window system here draws the
// client area at the template's full size and leaves the title bar to the host's window
// manager, so WinQueryWindowPos reports the frame as the client plus SV_CYTITLEBAR.
#pragma once

#include <vector>

#include "platform/os2/win/pm_types.h"

struct DlgItemTemplate {
    const char* windowClass = nullptr;  // WC_BUTTON, WC_STATIC, WC_ENTRYFIELD, WC_LISTBOX
    const char* text = "";              // code page 850; "~" marks a mnemonic
    USHORT id = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units, origin lower left of the frame
    ULONG style = 0;                     // WS_* with the class's own styles
    const char* font = nullptr;          // presentation font such as "10.System Monospaced"
};

struct DlgTemplate {
    USHORT id = 0;
    const char* title = "";              // code page 850
    SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units, origin lower left of the parent
    ULONG style = 0;                     // WS_* and FS_*
    ULONG frameFlags = 0;                // FCF_*
    std::vector<DlgItemTemplate> items;  // in tab order
};

// Adds (or replaces) the dialog template with the template's id.
void RegisterDialogResource(const DlgTemplate& dialog);

// Adds (or replaces) icon idres: cy rows of cx characters, top row first, each character a
// hexadecimal colour index of the default colour table ('0'-'f': 0 black, 1 dark blue, 2 dark
// green, 3 dark cyan, 4 dark red, 5 dark pink, 6 brown, 7 pale grey, 8 dark grey, 9 blue,
// a green, b cyan, c red, d pink, e yellow, f white; the 16 colours of the display adapter)
// or '.' for a transparent pixel. Returns FALSE when a row is too short or holds another
// character.
BOOL RegisterIconResource(USHORT idres, USHORT cx, USHORT cy, const char* const* rows);

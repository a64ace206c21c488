/*
 * Builds the dialog templates and icons in code and hands them to the window system under the
 * numbers by which they are later opened. Each template function returns one description by value,
 * and RegisterRestorerResources passes it on, which must happen before a WinDlgBox names its id.
 * Most control ids are plain numbers here and must agree with those the dialog procedures use.
 * Positions count from the lower left corner, so a larger y is higher up.
 */
#include "pm/resources.h"

#include "platform/os2/win/pmwin.h"

namespace os2 {

// The extern declaration in the header gives this constant external linkage; a const pointer would
// otherwise be local to this source.
const char* const MainDialogTitle = "   KOVA - self-restoring diskette, by the kova developers";

namespace {

// A fixed-pitch font, with the size before the dot and the face name after it.
constexpr const char* Monospaced = "10.System Monospaced";
constexpr ULONG Shown = WS_VISIBLE;
// WS_TABSTOP lets the Tab key stop at a button; the static texts below lack it and are passed by.
constexpr ULONG Button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr ULONG Text = SS_TEXT | DT_LEFT | DT_TOP | WS_VISIBLE;
constexpr ULONG CentredText = SS_TEXT | DT_CENTER | DT_TOP | WS_VISIBLE;

// The main dialog, controls in their keyboard order.
DlgTemplate MainDialogTemplate() {
    // Apart from the icon statics 100 and 116, the control numbers repeat MainDialogControl in
    // pm/main_dialog.h and must change with it. The password prompt and field (114, 115) are
    // created visible and hidden by InitDialog, which also hides 112 and 113 when the command line
    // gives a drive. "#100" and "#116" name icon resources and are not shown as text.
    return DlgTemplate{
        .id = MainDialogId,
        .title = MainDialogTitle,
        .x = 32,
        .y = 40,
        .cx = 386,
        .cy = 186,
        .style = FS_BORDER | FS_TASKLIST | FS_ICON | FS_NOBYTEALIGN,
        .frameFlags =
            FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_BORDER | FCF_TASKLIST | FCF_ICON,
        .items = {
            {WC_STATIC, "Kova unpacker Version 3.05", 102, 63, 170, 261, 8, CentredText},
            {WC_STATIC, "Place a diskette in drive and press OK (diskette will be ERASED!)", 103,
             12, 156, 360, 8, CentredText},
            {WC_BUTTON, "OK", 1, 26, 4, 74, 14, Button | BS_DEFAULT},
            {WC_BUTTON, "Cancel", 2, 103, 4, 74, 14, Button},
            {WC_BUTTON, "~Quit", 105, 180, 4, 74, 14, Button},
            {WC_BUTTON, "Help", 106, 299, 4, 74, 14, Button},
            {WC_STATIC, "Messages :", 107, 18, 140, 99, 8, Text},
            {WC_LISTBOX, "", 101, 18, 78, 354, 56, LS_HORZSCROLL | WS_TABSTOP | Shown, Monospaced},
            {WC_BUTTON, "Print ~Label", 104, 26, 53, 74, 14, Button},
            {WC_BUTTON, "Print ~References", 110, 103, 53, 74, 14, Button},
            {WC_BUTTON, "Print ~Messages", 111, 180, 53, 74, 14, Button},
            {WC_STATIC, "Output drive:", 112, 280, 137, 59, 8, Text},
            {WC_STATIC, "Enter Password:", 114, 26, 43, 79, 8, Text},
            {WC_ENTRYFIELD, "", 115, 105, 43, 102, 8,
             ES_LEFT | ES_UNREADABLE | ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | Shown},
            {WC_LISTBOX, "", 113, 340, 137, 22, 20, WS_TABSTOP | Shown, Monospaced},
            {WC_STATIC, "#100", 100, 299, 53, 16, 15, SS_ICON | Shown},
            {WC_STATIC, "#116", 116, 330, 53, 16, 15, SS_ICON | Shown},
        }};
}

// The entry field stands first and so leads the keyboard order, ahead of its own prompt.
// ES_AUTOSCROLL moves the text sideways while typing, so a path wider than the field's 186 units
// still fits.
DlgTemplate FileNameDialogTemplate() {
    return DlgTemplate{.id = FileNameDialogId,
                       .title = "Printing to file",
                       .x = 12,
                       .y = 39,
                       .cx = 204,
                       .cy = 51,
                       .style = FS_DLGBORDER,
                       .frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                       .items = {
                           {WC_ENTRYFIELD, "", 4098, 9, 22, 186, 8,
                            ES_LEFT | ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | Shown, Monospaced},
                           {WC_STATIC, "Enter file name to print to:", 999, 7, 33, 170, 8, Text},
                           {WC_BUTTON, "~Ok", 1, 156, 2, 40, 14, Button | BS_DEFAULT},
                           {WC_BUTTON, "~Cancel", 2, 95, 2, 40, 14, Button},
                       }};
}

// No is the default button, so a bare Enter presses No rather than Yes. Text 4101 covers y 32 to
// 68 and 4100 starts at 68, so a taller 4101 would run into it.
DlgTemplate ConfirmDialogTemplate() {
    constexpr ULONG Wrapped = SS_TEXT | DT_LEFT | DT_TOP | DT_WORDBREAK | WS_VISIBLE;
    return DlgTemplate{.id = ConfirmDialogId,
                       .title = "",
                       .x = 120,
                       .y = 100,
                       .cx = 186,
                       .cy = 106,
                       .style = FS_DLGBORDER,
                       .frameFlags = FCF_DLGBORDER,
                       .items = {
                           {WC_STATIC, "", 5095, 1, 21, 183, 84, Text},
                           {WC_STATIC, "", 4100, 10, 68, 171, 33, Wrapped},
                           {WC_STATIC, "", 4101, 10, 32, 171, 36, Wrapped},
                           {WC_STATIC, "#100", 100, 163, 3, 22, 16, SS_ICON | Shown},
                           {WC_STATIC, "#14", 5095, 1, 3, 22, 16, SS_SYSICON | Shown},
                           {WC_BUTTON, "~No", 7, 82, 1, 58, 20, Button | BS_DEFAULT},
                           {WC_BUTTON, "~Yes", 6, 23, 1, 59, 20, Button},
                       }};
}

// The text starts empty and is filled by ProblemBoxProc at WM_INITDLG; DT_WORDBREAK spreads a long
// line over the 38 units of height.
DlgTemplate ProblemBoxTemplate() {
    constexpr ULONG Wrapped = SS_TEXT | DT_LEFT | DT_TOP | DT_WORDBREAK | WS_VISIBLE;
    return DlgTemplate{.id = ProblemBoxId,
                       .title = "KOVA",
                       .x = 120,
                       .y = 100,
                       .cx = 186,
                       .cy = 70,
                       .style = FS_DLGBORDER,
                       .frameFlags = FCF_TITLEBAR | FCF_DLGBORDER,
                       .items = {
                           {WC_STATIC, "", ProblemTextId, 10, 26, 166, 38, Wrapped},
                           {WC_BUTTON, "OK", 1, 64, 4, 58, 16, Button | BS_DEFAULT},
                       }};
}

// Icon 100: a diskette. Icon 116: an arrow into a tray, the image going back
// onto the diskette.
const char* const DisketteIcon[32] = {
    "................................", "................................",
    "...000000000000000000000000.....", "...011111777777777777771110.....",
    "...01111177777777777777111100...", "...01111177777777111177111110...",
    "...01111177777777111177111110...", "...01111177777777111177111110...",
    "...01111177777777111177111110...", "...01111177777777111177111110...",
    "...01111177777777777777111110...", "...01111177777777777777111110...",
    "...01111111111111111111111110...", "...01111111111111111111111110...",
    "...01111111111111111111111110...", "...0111ffffffffffffffffff1110...",
    "...0111ffffffffffffffffff1110...", "...0111ffffffffffffffffff1110...",
    "...0111ff99999999999999ff1110...", "...0111ffffffffffffffffff1110...",
    "...0111ffffffffffffffffff1110...", "...0111ff99999999999999ff1110...",
    "...0111ffffffffffffffffff1110...", "...0111ffffffffffffffffff1110...",
    "...0111ff99999999999999ff1110...", "...0111ffffffffffffffffff1110...",
    "...0111ffffffffffffffffff1110...", "...0111ffffffffffffffffff8810...",
    "...0111ffffffffffffffffff1110...", "...00000000000000000000000000...",
    "................................", "................................",
};
// Each string is one row, top row first: the shaft, then the head narrowing from 16 fill
// characters by 2 a row down to 2, then the tray. The array type fixes the number of rows but not
// their length, so an edited row must be kept at 32 characters by hand.
const char* const RestoreIcon[32] = {
    "................................", "................................",
    ".............000000.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".............0aaaa0.............", ".............0aaaa0.............",
    ".......0aaaaaaaaaaaaaaaa0.......", "........0aaaaaaaaaaaaaa0........",
    ".........0aaaaaaaaaaaa0.........", "..........0aaaaaaaaaa0..........",
    "...........0aaaaaaaa0...........", "............0aaaaaa0............",
    ".............0aaaa0.............", "..............0aa0..............",
    "................................", "...00000000000000000000000000...",
    "...08877777777777777777777880...", "...08877777777777777777777880...",
    "...08888888888888888888888880...", "...00000000000000000000000000...",
    "................................", "................................",
};

}  // namespace

// The main dialog and the diskette icon both have the number 100 and are told apart by the call
// that registers them. The sizes passed with the icons must match the drawings, since the row
// pointers carry no length.
void RegisterRestorerResources() {
    RegisterDialogResource(MainDialogTemplate());
    RegisterDialogResource(FileNameDialogTemplate());
    RegisterDialogResource(ConfirmDialogTemplate());
    RegisterDialogResource(ProblemBoxTemplate());
    RegisterIconResource(DisketteIconId, 32, 32, DisketteIcon);
    RegisterIconResource(RestoreIconId, 32, 32, RestoreIcon);
}

}  // namespace os2

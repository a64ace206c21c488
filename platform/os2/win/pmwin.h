// The Presentation Manager window calls of OS/2 1.x, with their names, argument orders and
// results, over our own window system (kova_pmwin). Texts crossing this interface are in
// code page 850.
//
// Threads: windows live on the thread that first called WinInitialize on the process's main
// thread. Any thread that called WinInitialize may call these functions: a send from another
// thread waits until the window's thread has handled the message, also while that thread runs
// a nested modal dialog; a post only queues. Handles are numbers, never pointers: a send or
// post to a window that no longer exists returns 0 (FALSE).
#pragma once

#include "platform/os2/win/pm_resources.h"
#include "platform/os2/win/pm_types.h"
#include "platform/os2/win/pmgpi.h"
#include "platform/os2/win/pmshl.h"

// Pseudo windows.
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// Window messages.
inline constexpr USHORT WM_NULL = 0x0000;
inline constexpr USHORT WM_CREATE = 0x0001;
inline constexpr USHORT WM_DESTROY = 0x0002;
inline constexpr USHORT WM_ENABLE = 0x0004;
inline constexpr USHORT WM_SHOW = 0x0005;
inline constexpr USHORT WM_MOVE = 0x0006;
inline constexpr USHORT WM_SIZE = 0x0007;
inline constexpr USHORT WM_SETFOCUS = 0x000F;
inline constexpr USHORT WM_COMMAND = 0x0020;
inline constexpr USHORT WM_SYSCOMMAND = 0x0021;
inline constexpr USHORT WM_HELP = 0x0022;
inline constexpr USHORT WM_PAINT = 0x0023;
inline constexpr USHORT WM_TIMER = 0x0024;
inline constexpr USHORT WM_CLOSE = 0x0029;
inline constexpr USHORT WM_QUIT = 0x002A;
inline constexpr USHORT WM_CONTROL = 0x0030;
inline constexpr USHORT WM_INITDLG = 0x003B;
inline constexpr USHORT WM_MINMAXFRAME = 0x0046;
inline constexpr USHORT WM_SETICON = 0x0047;
inline constexpr USHORT WM_QUERYICON = 0x0048;
inline constexpr USHORT WM_CHAR = 0x007A;
inline constexpr USHORT WM_USER = 0x1000;

// Sources of WM_COMMAND (low word of the second parameter).
inline constexpr USHORT CMDSRC_OTHER = 0;
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;

// Dialog results and standard command ids.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT DID_ERROR = 0xFFFF;
inline constexpr USHORT MBID_YES = 6;
inline constexpr USHORT MBID_NO = 7;

// Window classes (the template's class field).
inline constexpr const char* WC_FRAME = "#1";
inline constexpr const char* WC_BUTTON = "#3";
inline constexpr const char* WC_MENU = "#4";
inline constexpr const char* WC_STATIC = "#5";
inline constexpr const char* WC_ENTRYFIELD = "#6";
inline constexpr const char* WC_LISTBOX = "#7";

// Window styles.
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// Frame styles and frame creation flags.
inline constexpr ULONG FS_ICON = 0x0001;
inline constexpr ULONG FS_TASKLIST = 0x0008;
inline constexpr ULONG FS_NOBYTEALIGN = 0x0010;
inline constexpr ULONG FS_SYSMODAL = 0x0040;
inline constexpr ULONG FS_DLGBORDER = 0x0080;
inline constexpr ULONG FS_BORDER = 0x0100;
inline constexpr ULONG FS_SIZEBORDER = 0x0800;

inline constexpr ULONG FCF_TITLEBAR = 0x0001;
inline constexpr ULONG FCF_SYSMENU = 0x0002;
inline constexpr ULONG FCF_MENU = 0x0004;
inline constexpr ULONG FCF_SIZEBORDER = 0x0008;
inline constexpr ULONG FCF_MINBUTTON = 0x0010;
inline constexpr ULONG FCF_MAXBUTTON = 0x0020;
inline constexpr ULONG FCF_MINMAX = 0x0030;
inline constexpr ULONG FCF_DLGBORDER = 0x0100;
inline constexpr ULONG FCF_BORDER = 0x0200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x0400;
inline constexpr ULONG FCF_TASKLIST = 0x0800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x1000;
inline constexpr ULONG FCF_ICON = 0x4000;

// Frame control ids.
inline constexpr USHORT FID_SYSMENU = 0x8002;
inline constexpr USHORT FID_TITLEBAR = 0x8003;
inline constexpr USHORT FID_MINMAX = 0x8004;
inline constexpr USHORT FID_CLIENT = 0x8008;

// Push buttons.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_HELP = 0x0100;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr USHORT BM_CLICK = 0x0120;
inline constexpr USHORT BM_SETDEFAULT = 0x0126;

// Static controls and their text layout.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG SS_BITMAP = 0x0004;
inline constexpr ULONG SS_FGNDRECT = 0x0005;
inline constexpr ULONG SS_BKGNDRECT = 0x0007;
inline constexpr ULONG SS_FGNDFRAME = 0x0008;
inline constexpr ULONG SS_BKGNDFRAME = 0x000A;
inline constexpr ULONG SS_SYSICON = 0x000B;
inline constexpr USHORT SM_SETHANDLE = 0x0100;
inline constexpr USHORT SM_QUERYHANDLE = 0x0101;

inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_WORDBREAK = 0x4000;

// Entry fields.
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_READONLY = 0x0020;
inline constexpr ULONG ES_UNREADABLE = 0x0080;
inline constexpr USHORT EM_QUERYCHANGED = 0x0140;
inline constexpr USHORT EM_SETTEXTLIMIT = 0x0143;
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// List boxes.
inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_HORZSCROLL = 0x0008;
inline constexpr USHORT LM_QUERYITEMCOUNT = 0x0160;
inline constexpr USHORT LM_INSERTITEM = 0x0161;
inline constexpr USHORT LM_SETTOPINDEX = 0x0162;
inline constexpr USHORT LM_DELETEITEM = 0x0163;
inline constexpr USHORT LM_SELECTITEM = 0x0164;
inline constexpr USHORT LM_QUERYSELECTION = 0x0165;
inline constexpr USHORT LM_SETITEMTEXT = 0x0166;
inline constexpr USHORT LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr USHORT LM_QUERYITEMTEXT = 0x0168;
inline constexpr USHORT LM_QUERYTOPINDEX = 0x016D;
inline constexpr USHORT LM_DELETEALL = 0x016E;
inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_MEMERROR = -2;
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_ENTER = 5;

// Menus (the frame's system menu).
inline constexpr USHORT MM_INSERTITEM = 0x0180;
inline constexpr USHORT MM_DELETEITEM = 0x0181;
inline constexpr USHORT MM_QUERYITEM = 0x0182;
inline constexpr USHORT MM_QUERYITEMCOUNT = 0x0184;
inline constexpr USHORT MM_ITEMIDFROMPOSITION = 0x0190;
inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_ERROR = -1;
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;

struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};
typedef MENUITEM* PMENUITEM;

// System commands (WM_SYSCOMMAND and the system menu's items).
inline constexpr USHORT SC_SIZE = 0x8000;
inline constexpr USHORT SC_MOVE = 0x8001;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_MAXIMIZE = 0x8003;
inline constexpr USHORT SC_CLOSE = 0x8004;
inline constexpr USHORT SC_SYSMENU = 0x8007;
inline constexpr USHORT SC_RESTORE = 0x8008;
inline constexpr USHORT SC_TASKMANAGER = 0x8011;

// WinSetWindowPos and SWP flags.
inline constexpr USHORT SWP_SIZE = 0x0001;
inline constexpr USHORT SWP_MOVE = 0x0002;
inline constexpr USHORT SWP_ZORDER = 0x0004;
inline constexpr USHORT SWP_SHOW = 0x0008;
inline constexpr USHORT SWP_HIDE = 0x0010;
inline constexpr USHORT SWP_ACTIVATE = 0x0080;
inline constexpr USHORT SWP_MINIMIZE = 0x0400;
inline constexpr USHORT SWP_MAXIMIZE = 0x0800;
inline constexpr USHORT SWP_RESTORE = 0x1000;

// System values.
inline constexpr SHORT SV_CXBORDER = 2;
inline constexpr SHORT SV_CYBORDER = 3;
inline constexpr SHORT SV_CXSIZEBORDER = 4;
inline constexpr SHORT SV_CYSIZEBORDER = 5;
inline constexpr SHORT SV_CXDLGFRAME = 9;
inline constexpr SHORT SV_CYDLGFRAME = 10;
inline constexpr SHORT SV_CXSCREEN = 20;
inline constexpr SHORT SV_CYSCREEN = 21;
inline constexpr SHORT SV_CYTITLEBAR = 30;

// System pointers for static SS_SYSICON controls ("#14" in the template text).
inline constexpr USHORT SPTR_ARROW = 1;
inline constexpr USHORT SPTR_HANDICON = 11;
inline constexpr USHORT SPTR_QUESICON = 12;
inline constexpr USHORT SPTR_BANGICON = 13;
inline constexpr USHORT SPTR_NOTEICON = 14;

// Anchor blocks and message queues. The first WinInitialize on the process's main thread
// brings up the window system; other threads only register.
HAB WinInitialize(USHORT fsOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Dialogs. WinDlgBox creates dialog idDlg from the resource table (hmod 0), sends WM_INITDLG
// with pCreateParams as the second parameter, and runs the dialog modally until WinDismissDlg;
// called on another thread, the dialog runs on the window thread while the caller waits.
// Returns the result given to WinDismissDlg, or DID_ERROR when the dialog cannot be made.
USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg,
                 PVOID pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2);
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, USHORT cwpt, BOOL fCalcWindowCoords);

// Messages.
MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2);

// Windows.
HWND WinWindowFromID(HWND hwndParent, USHORT id);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop, BOOL fLock);
SHORT WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCH pchBuffer);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
BOOL WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PCSZ pszText);
SHORT WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     USHORT fs);
LONG WinQuerySysValue(HWND hwndDesktop, SHORT iSysValue);

// Keys. WinGetKeyState answers 0x8000 while the virtual key is down in the window thread's
// input (a key press handled now, a WM_CONTROL it causes), else 0.
inline constexpr LONG VK_NEWLINE = 0x08;
inline constexpr LONG VK_ENTER = 0x1E;
SHORT WinGetKeyState(HWND hwndDesktop, LONG vkey);

// Pointers and icons from the resource table (hmod 0), or system pointers (SPTR_*).
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, USHORT idres);
BOOL WinDestroyPointer(HPOINTER hptr);
HPOINTER WinQuerySysPointer(HWND hwndDesktop, SHORT iptr, BOOL fLoad);

// Painting. WinGetPS may be called from any thread: it locks the window's surface until
// WinReleasePS, which then has the window redrawn. Never send a message while holding one.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinDrawBorder(HPS hps, const RECTL* prcl, SHORT cx, SHORT cy, COLOR clrFore, COLOR clrBack,
                   USHORT fsCmd);
BOOL WinFillRect(HPS hps, const RECTL* prcl, COLOR clr);

// WinDrawBorder flags.
inline constexpr USHORT DB_PATCOPY = 0x0000;
inline constexpr USHORT DB_INTERIOR = 0x0008;
inline constexpr USHORT DB_STANDARD = 0x0100;
inline constexpr USHORT DB_DLGBORDER = 0x0200;
inline constexpr USHORT DB_RAISED = 0x0400;
inline constexpr USHORT DB_DEPRESSED = 0x0800;

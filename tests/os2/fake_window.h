// A recording stand-in for the window system's WinSendDlgItemMsg, for tests
// of code that appends to list boxes without a real dialog. List boxes keep
// their items; LM_QUERYITEMCOUNT answers their number.
#pragma once

#include <string>
#include <vector>

#include "platform/os2/os2_types.h"
#include "platform/os2/win/pm_types.h"

namespace fake_window {

struct Sent {
    HWND dialog;
    USHORT id;
    USHORT msg;
    std::string text;  // LM_INSERTITEM's item text
    ULONG mp1;
    ULONG mp2;
};

void Reset();
std::vector<Sent> Messages();
std::vector<std::string> Items(USHORT id);

}  // namespace fake_window

// The window system's header and the control program's header go into one file, as the
// restorer's files include both.
#include <gtest/gtest.h>

#include "platform/os2/win/pmwin.h"
#if __has_include("platform/os2/doscalls.h")
#include "platform/os2/doscalls.h"
#endif

namespace {

TEST(Headers, MessageParametersPackAndUnpack) {
    const MPARAM mp = MPFROM2SHORT(0x1234, 0xFFFF);
    EXPECT_EQ(SHORT1FROMMP(mp), 0x1234);
    EXPECT_EQ(SHORT2FROMMP(mp), 0xFFFF);
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(MPFROMSHORT(static_cast<USHORT>(LIT_END)))), -1);
    EXPECT_EQ(HWNDFROMMP(MPFROMHWND(0x00012345)), 0x00012345u);
    static_assert(sizeof(USHORT) == 2 && sizeof(ULONG) == 4 && sizeof(HWND) == 4);
    static_assert(WM_COMMAND == 0x0020 && WM_INITDLG == 0x003B && LM_INSERTITEM == 0x0161);
    static_assert(LM_QUERYITEMTEXT == 0x0168 && EM_SETTEXTLIMIT == 0x0143 && FID_SYSMENU == 0x8002);
}

}  // namespace

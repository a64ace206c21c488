/*
 * Stores messages and list items in globals under one mutex, since the replaced function has no
 * object to hold them. A test calls Reset, runs the sending code, then reads copies.
 */
#include "tests/os2/fake_window.h"

#include <map>
#include <mutex>

#include "platform/os2/win/pmwin.h"

namespace fake_window {
namespace {
std::mutex mutex;
std::vector<Sent> sent;
std::map<USHORT, std::vector<std::string>> lists;
}  // namespace

void Reset() {
    std::lock_guard lock(mutex);
    sent.clear();
    lists.clear();
}

std::vector<Sent> Messages() {
    std::lock_guard lock(mutex);
    return sent;
}

std::vector<std::string> Items(USHORT id) {
    std::lock_guard lock(mutex);
    return lists[id];
}

}  // namespace fake_window

MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2) {
    using namespace fake_window;
    std::lock_guard lock(mutex);
    Sent s{hwndDlg, idItem, msg, "", LONGFROMMP(mp1), LONGFROMMP(mp2)};
    if (msg == LM_INSERTITEM) {
        // The text is copied because the caller's buffer may be gone when a test looks at it.
        s.text = static_cast<const char*>(PVOIDFROMMP(mp2));
        lists[idItem].push_back(s.text);
    }
    sent.push_back(s);
    if (msg == LM_QUERYITEMCOUNT) return MRFROMSHORT(static_cast<USHORT>(lists[idItem].size()));
    return MRFROMSHORT(0);
}

// Other threads acting on a dialog: sends that wait (also during a nested modal dialog),
// posts that queue, sends that overtake posts, and handles of windows that are gone.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os2/win/gui_thread.h"
#include "platform/os2/win/pm_qt.h"
#include "platform/os2/win/pmwin.h"
#include "platform/os2/win/window_system_start.h"
#include "tests/pmwin/pm_fixture.h"
#include "tests/support/wait_until.h"

namespace pmtest {
namespace {

using namespace std::chrono_literals;

class ThreadsTest : public PmTest {};

// Asks for the count once and then fetches each text by its index, so the list must not change in
// between. A text longer than the 64-byte buffer, terminator included, would not come back whole.
// The strings are copies and outlive the dialog.
std::vector<std::string> Items(HWND dlg, USHORT id) {
    std::vector<std::string> items;
    const USHORT n = SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, LM_QUERYITEMCOUNT, nullptr, nullptr));
    for (USHORT i = 0; i < n; ++i) {
        char buffer[64];
        WinSendDlgItemMsg(dlg, id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buffer),
                          MPFROMP(buffer));
        items.emplace_back(buffer);
    }
    return items;
}

TEST_F(ThreadsTest, InsertsFromAnotherThreadArriveInOrderWhileANestedDialogRuns) {
    constexpr int kItems = 300;
    std::atomic<HWND> inner{0};
    std::atomic<int> insertedDuringInner{0};
    std::thread worker;
    std::vector<std::string> seen;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) {
            // The nested dialog is started from a posted message, so the outer one finishes its
            // WM_INITDLG before the inner one runs on top of it.
            WinPostMsg(dlg, WM_USER, nullptr, nullptr);
            return MRFROMSHORT(FALSE);
        }
        if (msg != WM_USER) return Default(dlg, msg, mp1, mp2);
        worker = Worker([&, dlg] {
            // Until the nested dialog has stored its handle there is nothing to measure: an insert
            // made earlier would not show that sends are served during the inner dialog.
            kovatest::WaitUntil(10s, [&] { return inner.load() != 0; });
            for (int i = 0; i < kItems; ++i) {
                // The string may be a local because WinSendDlgItemMsg returns only when the list
                // has answered.
                const std::string text = "item " + std::to_string(i);
                const auto at = static_cast<SHORT>(SHORT1FROMMR(WinSendDlgItemMsg(
                    dlg, kLogId, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                    MPFROMP(text.c_str()))));
                // The list answers with the index of the new item, so the 300th insert must give
                // 299. The inner handle is tested after the answer, which shows that the nested
                // dialog was still there when the insert was done.
                if (at == i && WinIsWindow(0, inner.load())) ++insertedDuringInner;
            }
            WinPostMsg(inner.load(), WM_COMMAND, MPFROMSHORT(6), nullptr);
        });
        // The nested dialog ends only on the worker's post, after every insert.
        const USHORT r = Run(
            kInnerDialog,
            [&](HWND in, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
                // Storing the handle is what lets the worker begin, so it happens in the first
                // message the test looks for.
                if (m == WM_INITDLG) inner = in;
                return Default(in, m, a, b);
            },
            dlg);
        EXPECT_EQ(r, 6);
        // The list goes away with its dialog, so its texts are copied before the dismissal.
        seen = Items(dlg, kLogId);
        WinDismissDlg(dlg, 0);
        return nullptr;
    });
    worker.join();
    EXPECT_EQ(insertedDuringInner.load(), kItems);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i) EXPECT_EQ(seen[i], "item " + std::to_string(i));
}

TEST_F(ThreadsTest, PostFromAnotherThreadReachesTheProcedureOnTheWindowThread) {
    const auto windowThread = std::this_thread::get_id();
    std::thread::id procThread;
    std::thread worker;
    // A plain BOOL is enough: the worker writes it and the test reads it only after the join.
    BOOL posted = FALSE;
    std::vector<std::string> items;
    const USHORT result =
        Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
            if (msg == WM_INITDLG) {
                worker = Worker([&, dlg] {
                    // The text lives on this thread's stack and is gone before delivery.
                    char text[16];
                    std::strcpy(text, "posted line");
                    WinPostMsg(dlg, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                               MPFROMP(text));
                    // Fifteen bytes of 'x' cover the eleven characters and their terminator. If
                    // the queued message still pointed at this buffer, the list could not end up
                    // with "posted line".
                    std::memset(text, 'x', sizeof text - 1);
                    posted = WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(42),
                                        MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                });
                return MRFROMSHORT(FALSE);
            }
            // The insert was posted to the dialog, not to the list, so the procedure passes it on
            // with the same parameters.
            if (msg == LM_INSERTITEM) return WinSendDlgItemMsg(dlg, kLogId, msg, mp1, mp2);
            // Posts keep their order, so when command 42 arrives the line is already in the list.
            // It is read here, before Default ends the dialog.
            if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == 42) {
                procThread = std::this_thread::get_id();
                items = Items(dlg, kLogId);
            }
            return Default(dlg, msg, mp1, mp2);  // dismisses with the command
        });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(procThread, windowThread);
    EXPECT_EQ(items, std::vector<std::string>{"posted line"});
}

// The procedure notes the numbers of the messages as they come. Three posts are queued first and a
// send is made after them, yet the send has to be handled first.
TEST_F(ThreadsTest, SendOvertakesQueuedPosts) {
    std::vector<USHORT> order;
    std::thread worker;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
            case WM_INITDLG:
                WinPostMsg(dlg, WM_USER, nullptr, nullptr);
                return nullptr;
            case WM_USER:
                worker = Worker([dlg] {
                    for (int i = 0; i < 3; ++i) WinPostMsg(dlg, WM_USER + 1, nullptr, nullptr);
                    // This call blocks until the procedure has answered, so the closing post below
                    // joins the queue behind the three earlier ones, and the dialog ends only when
                    // all four messages are noted.
                    WinSendMsg(dlg, WM_USER + 2, nullptr, nullptr);
                    WinPostMsg(dlg, WM_USER + 3, nullptr, nullptr);
                });
                // Keep the window thread busy until the send waits behind the posts.
                kovatest::WaitUntil(10s, [dlg] { return pmwin::PendingSends(dlg) != 0; });
                return nullptr;
            case WM_USER + 1:
            case WM_USER + 2:
                order.push_back(msg);
                return nullptr;
            case WM_USER + 3:
                WinDismissDlg(dlg, 0);
                return nullptr;
            default:
                return Default(dlg, msg, mp1, mp2);
        }
    });
    worker.join();
    // Without the wait in WM_USER the window thread could take some posts before the send was
    // made, and this order would depend on timing.
    const std::vector<USHORT> expected{WM_USER + 2, WM_USER + 1, WM_USER + 1, WM_USER + 1};
    EXPECT_EQ(order, expected);
}

TEST_F(ThreadsTest, DeadHandlesAnswerZero) {
    HWND gone = 0;
    HWND goneList = 0;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) {
            gone = dlg;
            goneList = WinWindowFromID(dlg, kLogId);
            // With one item in the list, a live window answers 1. A zero after the dismissal
            // therefore comes from the dead handle and not from an empty list.
            WinSendMsg(goneList, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)),
                       MPFROMP("x"));
            EXPECT_EQ(SHORT1FROMMR(WinSendMsg(goneList, LM_QUERYITEMCOUNT, nullptr, nullptr)), 1);
            WinDismissDlg(dlg, 0);
        }
        return Default(dlg, msg, mp1, mp2);
    });
    // The same checks run on the window thread and then on a worker, since a call may take a
    // different path from each.
    auto checks = [&] {
        EXPECT_EQ(WinSendMsg(goneList, LM_QUERYITEMCOUNT, nullptr, nullptr), nullptr);
        EXPECT_EQ(WinSendDlgItemMsg(gone, kLogId, LM_QUERYITEMCOUNT, nullptr, nullptr), nullptr);
        EXPECT_EQ(WinPostMsg(gone, WM_COMMAND, MPFROMSHORT(1), nullptr), FALSE);
        EXPECT_EQ(WinWindowFromID(gone, kLogId), NULLHANDLE);
        EXPECT_EQ(WinEnableWindow(goneList, TRUE), FALSE);
        EXPECT_EQ(WinIsWindow(0, gone), FALSE);
        EXPECT_EQ(WinGetPS(gone), NULLHANDLE);
        SWP swp{};
        EXPECT_EQ(WinQueryWindowPos(gone, &swp), FALSE);
        // The buffer starts filled so that the test can tell an emptied text from one left
        // untouched: the query must return 0 and still write a terminator.
        char text[8] = "poison";
        EXPECT_EQ(WinQueryWindowText(gone, sizeof text, text), 0);
        EXPECT_STREQ(text, "");
    };
    checks();
    // The window thread is blocked in join here, so a call on a dead handle has to answer without
    // its help, or the test hangs.
    Worker(checks).join();
}

TEST_F(ThreadsTest, SendWaitingWhenTheWindowDiesReturnsZero) {
    std::thread worker;
    std::atomic<bool> handled{false};
    // Starts at 99, a value the send must replace, so that a null answer proves that WinSendMsg
    // returned zero.
    MRESULT answer = MRFROMSHORT(99);
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_USER + 5) handled = true;
        if (msg != WM_INITDLG) return Default(dlg, msg, mp1, mp2);
        // The window thread is still inside WM_INITDLG and handles no sends, so this one stays
        // pending until the dialog is gone.
        worker = Worker([&, dlg] { answer = WinSendMsg(dlg, WM_USER + 5, nullptr, nullptr); });
        kovatest::WaitUntil(10s, [dlg] { return pmwin::PendingSends(dlg) != 0; });
        // Dismissed during its start, the dialog is destroyed before any event is handled.
        WinDismissDlg(dlg, 0);
        return nullptr;
    });
    worker.join();  // would hang if the waiting send were never released
    EXPECT_EQ(answer, nullptr);
    QCoreApplication::processEvents();  // the stale event finds no window
    EXPECT_FALSE(handled.load());
}

// The worker changes controls through their handles and reads the results back twice: through the
// window calls on its own thread, and from the Qt widgets on the window thread, the only one that
// may touch them.
TEST_F(ThreadsTest, ControlsChangedFromAnotherThread) {
    std::thread worker;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        // There is no return here: WM_INITDLG goes on to Default below, and the work starts with
        // the posted WM_USER.
        if (msg == WM_INITDLG) WinPostMsg(dlg, WM_USER, nullptr, nullptr);
        if (msg != WM_USER) return Default(dlg, msg, mp1, mp2);
        worker = Worker([dlg] {
            const HWND ok = WinWindowFromID(dlg, kOkId);
            const HWND password = WinWindowFromID(dlg, kPasswordId);
            const HWND label = WinWindowFromID(dlg, 114);
            EXPECT_TRUE(WinEnableWindow(ok, FALSE));
            EXPECT_TRUE(WinShowWindow(label, FALSE));
            EXPECT_TRUE(WinShowWindow(password, FALSE));
            OnWindowThread([&] {
                EXPECT_FALSE(pmwin::WidgetOf(ok)->isEnabled());
                EXPECT_TRUE(pmwin::WidgetOf(password)->isHidden());
            });
            EXPECT_FALSE(WinIsWindowEnabled(ok));
            EXPECT_TRUE(WinShowWindow(label, TRUE));
            // Shown again before the focus is set, because a hidden Qt widget cannot take the
            // keyboard focus.
            EXPECT_TRUE(WinShowWindow(password, TRUE));
            EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, password));
            EXPECT_TRUE(WinSetDlgItemText(dlg, kBannerId, "Caf\x82 \x9c"));  // code page 850
            char text[32];
            // The length counts code page bytes without the terminator: C, a, f, 0x82, blank and
            // 0x9C make 6, where UTF-8 would need 8.
            EXPECT_EQ(WinQueryDlgItemText(dlg, kBannerId, sizeof text, text), 6);
            EXPECT_STREQ(text, "Caf\x82 \x9c");
            // A limit of 4 includes the terminator, so three characters fit and the rest is cut
            // off.
            EXPECT_EQ(WinQueryWindowText(WinWindowFromID(dlg, kBannerId), 4, text), 3);
            EXPECT_STREQ(text, "Caf");
            OnWindowThread([&] {
                QWidget* field = pmwin::WidgetOf(password);
                // isVisibleTo and focusWidget ask about the state within the dialog, so the answer
                // does not hang on whether the dialog itself is on the screen or active.
                EXPECT_TRUE(field->isVisibleTo(pmwin::WidgetOf(dlg)));
                EXPECT_EQ(pmwin::WidgetOf(dlg)->focusWidget(), field);
                auto* banner =
                    qobject_cast<QLabel*>(pmwin::WidgetOf(WinWindowFromID(dlg, kBannerId)));
                EXPECT_EQ(banner->text(), QString::fromUtf8("Café £"));
            });
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), password);
            WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(3), nullptr);
        });
        return nullptr;
    });
    worker.join();
}

TEST_F(ThreadsTest, DialogAskedForOnAnotherThreadRunsOnTheWindowThread) {
    const auto windowThread = std::this_thread::get_id();
    std::thread::id initThread;
    USHORT result = 0;
    std::thread worker;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) {
            // Run blocks the worker while the window thread goes back to the outer dialog's loop,
            // which has to be free to create and run the inner dialog.
            worker = Worker([&, dlg] {
                result = Run(
                    kInnerDialog,
                    [&](HWND in, USHORT m, MPARAM a, MPARAM b) -> MRESULT {
                        if (m == WM_INITDLG) {
                            initThread = std::this_thread::get_id();
                            // The inner dialog posts its own closing command, so it ends with 6
                            // without any help from outside.
                            WinPostMsg(in, WM_COMMAND, MPFROMSHORT(6), nullptr);
                        }
                        return Default(in, m, a, b);
                    },
                    dlg);
                // Sent only after the inner dialog has returned its result, so the owner outlives
                // it.
                WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(1), nullptr);
            });
        }
        return Default(dlg, msg, mp1, mp2);
    });
    worker.join();
    EXPECT_EQ(result, 6);
    EXPECT_EQ(initThread, windowThread);
}

// The window system starts on the process's main thread, and answers there that it is up, on
// Qt's platform; another thread is told no.
TEST_F(ThreadsTest, TheWindowSystemStartsOnTheMainThreadOnly) {
    const pmwin::WindowSystemStart here = pmwin::StartWindowSystem(nullptr, 1);
    EXPECT_TRUE(here.Started);
    EXPECT_EQ(here.Platform, "offscreen");
    pmwin::WindowSystemStart there;
    // The join comes before the checks, so the result is complete when it is read.
    std::thread([&] { there = pmwin::StartWindowSystem(nullptr, 1); }).join();
    EXPECT_FALSE(there.Started);
    EXPECT_NE(there.WhyNot, "");
}

// Work asked for again and again from another thread (a redraw after every track) runs on the
// window thread; asks that come while it waits to run add nothing, and one that comes while it
// runs has it run once more: the progress bar's last redraw is never lost.
std::atomic<int> asked{0}, seen{0}, runs{0};
// A handshake between the two threads: the task sets the first flag when it is running, the worker
// sets the second when it has finished asking. Each wait(false) blocks until the flag turns true.
std::atomic<bool> running{false}, doneAsking{false};
std::thread::id ranOn;
// The value is taken at the start of a run, so the first run sees 1 and cannot see what is asked
// while it waits. Only another run can bring seen to 1000.
pmwin::RepeatingTask noteAsked([] {
    seen = asked.load();
    ranOn = std::this_thread::get_id();
    if (++runs > 1) return;
    // The first run lasts until the other thread has asked again many times.
    running = true;
    running.notify_one();
    doneAsking.wait(false);
});

TEST_F(ThreadsTest, RepeatingTaskAskedForWhileItRunsRunsOnceMore) {
    constexpr int kTimes = 1000;
    // These live outside the test, so values from an earlier pass in the same process must be
    // cleared before the task is queued.
    asked = seen = runs = 0;
    running = doneAsking = false;
    const auto windowThread = std::this_thread::get_id();
    std::thread worker;
    int seenAtTheEnd = 0;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) {
            worker = Worker([&, dlg] {
                asked = 1;
                EXPECT_TRUE(noteAsked.Queue());
                running.wait(false);
                // The first run is held during all 999 of these asks, so together they may cause
                // just one more run, which makes two in all. The number is stored before Queue so
                // that the run it causes can see it.
                for (int i = 2; i <= kTimes; ++i) {
                    asked = i;
                    EXPECT_TRUE(noteAsked.Queue());
                }
                doneAsking = true;
                doneAsking.notify_one();
                // Queued after the last ask at the same priority, so it comes after the task.
                pmwin::PostTask([&, dlg] {
                    seenAtTheEnd = seen;
                    WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(1), nullptr);
                });
            });
        }
        return Default(dlg, msg, mp1, mp2);
    });
    worker.join();
    EXPECT_EQ(seenAtTheEnd, kTimes);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ranOn, windowThread);
}

// A task with a pace (the bar's redraw from the worker) runs at once when it has not run for
// that long; what is asked for sooner waits for the pace's end, asks meanwhile add nothing,
// and the run that comes sees the last of them.
constexpr auto kPace = 500ms;
std::atomic<int> pacedAsked{0}, pacedSeen{0}, pacedRuns{0};
// Room for the two expected runs; a further one is counted but its time is not kept.
std::chrono::steady_clock::time_point pacedRanAt[2];
pmwin::RepeatingTask pacedNote(
    [] {
        pacedSeen = pacedAsked.load();
        if (pacedRuns < 2) pacedRanAt[pacedRuns] = std::chrono::steady_clock::now();
        // Counted last: the worker waits for this number, and by then the value seen and the time
        // are already stored.
        ++pacedRuns;
    },
    kPace);

TEST_F(ThreadsTest, APacedTaskRunsAtMostOnceInItsPace) {
    pacedAsked = pacedSeen = pacedRuns = 0;
    std::thread worker;
    bool ranTwice = false;
    int runsAfterAWhile = 0;
    Run(kTestDialog, [&](HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        if (msg == WM_INITDLG) {
            worker = Worker([&, dlg] {
                pacedAsked = 1;
                EXPECT_TRUE(pacedNote.Queue());
                // The 99 asks below must follow the first run closely, so that they fall within
                // its pace and share one delayed run.
                EXPECT_TRUE(kovatest::WaitUntil(5s, [] { return pacedRuns == 1; }));
                for (int i = 2; i <= 100; ++i) {
                    pacedAsked = i;
                    EXPECT_TRUE(pacedNote.Queue());
                }
                ranTwice = kovatest::WaitUntil(5s, [] { return pacedRuns == 2; });
                // Nothing was asked after the second run: there is no third.
                kovatest::WaitUntil(kPace + 200ms, [] { return pacedRuns > 2; });
                runsAfterAWhile = pacedRuns;
                WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(1), nullptr);
            });
        }
        return Default(dlg, msg, mp1, mp2);
    });
    worker.join();
    // The second time is meaningful only if there was a second run, so the test stops here without
    // one.
    ASSERT_TRUE(ranTwice);
    EXPECT_EQ(runsAfterAWhile, 2);
    EXPECT_EQ(pacedSeen, 100);
    // The second run waited for the pace (less the moment the first took to note its time).
    EXPECT_GE(pacedRanAt[1] - pacedRanAt[0], kPace - 20ms);
}

}  // namespace
}  // namespace pmtest

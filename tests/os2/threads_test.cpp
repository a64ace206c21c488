// Threads and RAM semaphores.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os2/doscalls.h"
#include "tests/support/wait_until.h"

namespace {

TEST(Semaphore, AClearBeforeTheWaitIsNotLost) {
    ULONG semaphore = 0;
    ASSERT_EQ(DosSemClear(&semaphore), NO_ERROR);
    // A timeout of 0 makes the wait return at once, so its result depends only on whether a clear
    // came before it.
    EXPECT_EQ(DosSemSetWait(&semaphore, 0), NO_ERROR);
    // The clear was taken: the next wait has nothing to take.
    EXPECT_EQ(DosSemSetWait(&semaphore, 0), ERROR_SEM_TIMEOUT);
    EXPECT_NE(semaphore, 0u);  // left set by the wait that timed out
}

TEST(Semaphore, AClearFromAnotherThreadReleasesTheWaiter) {
    // Starting at 0 does not count as a clear: the waiter must still block until DosSemClear is
    // called.
    static ULONG semaphore = 0;
    static std::atomic<bool> waiting{false};
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        waiting = true;
        EXPECT_EQ(DosSemSetWait(&semaphore, SEM_INDEFINITE_WAIT), NO_ERROR);
        released = true;
    });
    while (!waiting) std::this_thread::yield();
    // The flag is raised just before the wait, not inside it, so the pause gives the waiter time
    // to block. If it is slower than that, the early clear is kept and the test still ends.
    DosSleep(20);
    EXPECT_FALSE(released);
    DosSemClear(&semaphore);
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(semaphore, 0u);
}

TEST(Semaphore, ANullHandleIsRefused) {
    EXPECT_EQ(DosSemClear(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosSemSetWait(nullptr, 0), ERROR_INVALID_HANDLE);
}

// Shared by the test and the thread it starts; done is the RAM semaphore that tells the test the
// argument has been written.
struct ThreadRun {
    ULONG done = 0;
    int argument = 0;
    bool ranPastExit = false;
};

void ThreadBody(void* raw) {
    auto* run = static_cast<ThreadRun*>(raw);
    run->argument = 42;
    // The clear must follow the write to argument, because the test reads it as soon as its wait
    // returns.
    DosSemClear(&run->done);
    DosExit(EXIT_THREAD, 0);
    run->ranPastExit = true;
}

TEST(Threads, BeginThreadRunsTheBodyWithItsArgumentAndExitEndsOnlyTheThread) {
    static unsigned char stack[14048];
    ThreadRun run;
    int id = _beginthread(ThreadBody, stack, sizeof stack, &run);
    // Thread 1 is the first thread of an OS/2 process, so a new one must have a higher number.
    ASSERT_GT(id, 1);
    ASSERT_EQ(DosSemSetWait(&run.done, 5000), NO_ERROR);
    // The semaphore is cleared before DosExit, so the test waits a little longer to catch a body
    // that runs on after the exit call.
    DosSleep(20);
    EXPECT_EQ(run.argument, 42);
    EXPECT_FALSE(run.ranPastExit);
}

// At namespace scope because PlainBody takes no argument, and atomic because two threads may add
// to it at once.
std::atomic<int> plainRuns{0};
void PlainBody() { ++plainRuns; }

TEST(Threads, CreateThreadGivesANewId) {
    static BYTE stack[4096];
    TID first = 0, second = 0;
    ASSERT_EQ(DosCreateThread(PlainBody, &first, stack + sizeof stack), NO_ERROR);
    ASSERT_EQ(DosCreateThread(PlainBody, &second, stack + sizeof stack), NO_ERROR);
    EXPECT_NE(first, second);
    kovatest::WaitUntil(std::chrono::seconds(5), [] { return plainRuns >= 2; });
    EXPECT_EQ(plainRuns, 2);
}

TEST(ThreadsDeathTest, ExitProcessEndsWithTheCode) {
    // The exit runs in the child process of the death test, so the test program itself goes on.
    EXPECT_EXIT(DosExit(EXIT_PROCESS, 19), ::testing::ExitedWithCode(19), "");
}

}  // namespace

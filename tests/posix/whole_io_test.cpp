#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "posix/read_all.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            in.Reset(fds[0]);
            out.Reset(fds[1]);
        }
    }
    posix::UniqueFd in, out;
};

std::vector<char> Pattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST(WholeIo, ReadAllGathersShortReadsAndStopsAtTheEnd) {
    Pipe pipe;
    ASSERT_TRUE(pipe.in && pipe.out);
    const std::vector<char> sent = Pattern(10000);
    std::thread writer([&] {
        // Pieces that arrive one by one: every read of the pipe is short.
        for (std::size_t at = 0; at < sent.size(); at += 999) {
            ASSERT_TRUE(posix::WriteAll(pipe.out.Get(), sent.data() + at,
                                        std::min<std::size_t>(999, sent.size() - at)));
            std::this_thread::yield();
        }
        pipe.out.Reset();
    });
    std::vector<char> got(sent.size() + 100, 0);
    const posix::IoCount count = posix::ReadAll(pipe.in.Get(), got.data(), got.size());
    writer.join();
    EXPECT_EQ(count.bytes, sent.size());
    EXPECT_EQ(count.error, 0);
    got.resize(count.bytes);
    EXPECT_EQ(got, sent);
}

TEST(WholeIo, ErrorsAreToldWithTheBytesMovedBefore) {
    char byte = 0;
    const posix::IoCount read = posix::ReadAll(-1, &byte, 1);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(read.error, EBADF);

    Pipe pipe;
    ASSERT_TRUE(pipe.in && pipe.out);
    pipe.in.Reset();  // a write to a pipe nobody reads fails with EPIPE
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    const posix::IoCount written = posix::WriteCounted(pipe.out.Get(), "x", 1);
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(written.bytes, 0u);
    EXPECT_EQ(written.error, EPIPE);

    const kovatest::TempDir dir;
    posix::UniqueFd file(::open(dir.Path("file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    const std::vector<char> sent = Pattern(5000);
    ASSERT_TRUE(posix::PwriteAll(file.Get(), sent.data(), sent.size(), 100));
    std::vector<char> back(sent.size());
    EXPECT_EQ(posix::PreadAll(file.Get(), back.data(), back.size(), 100).bytes, sent.size());
    EXPECT_EQ(back, sent);
    const posix::IoCount end = posix::PreadAll(file.Get(), back.data(), back.size(), 101);
    EXPECT_EQ(end.bytes, sent.size() - 1);  // the file ends first
    EXPECT_EQ(end.error, 0);
    EXPECT_EQ(::lseek(file.Get(), 0, SEEK_CUR), 0);  // the file position is left alone
}

// A signal that reaches a thread blocked in a transfer: without SA_RESTART its read or write
// answers EINTR, which the loops must take as "again".
std::atomic<int> signalsSeen{0};
void CountSignal(int) { ++signalsSeen; }

// The system call the thread is blocked in, from /proc (its first field).
long BlockedCall(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number;
    return number;
}

class Interrupted : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = CountSignal;  // no SA_RESTART
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &before_);
        signalsSeen = 0;
    }
    void TearDown() override { ::sigaction(SIGUSR1, &before_, nullptr); }

    // Sends the signal once `worker` (whose id it gives) is blocked in `call`.
    static void InterruptWhenBlocked(std::atomic<pid_t>& worker, pthread_t handle, long call) {
        ASSERT_TRUE(
            kovatest::WaitUntil(10s, [&] { return worker != 0 && BlockedCall(worker) == call; }));
        ::pthread_kill(handle, SIGUSR1);
        ASSERT_TRUE(kovatest::WaitUntil(10s, [] { return signalsSeen > 0; }));
    }

    struct sigaction before_ {};
};

TEST_F(Interrupted, ReadAllGoesOnAfterASignal) {
    Pipe pipe;
    ASSERT_TRUE(pipe.in && pipe.out);
    std::atomic<pid_t> reader{0};
    char got[6] = {};
    posix::IoCount count;
    std::thread thread([&] {
        reader = static_cast<pid_t>(::syscall(SYS_gettid));
        count = posix::ReadAll(pipe.in.Get(), got, 5);
    });
    InterruptWhenBlocked(reader, thread.native_handle(), SYS_read);
    ASSERT_TRUE(posix::WriteAll(pipe.out.Get(), "hello", 5));
    thread.join();
    EXPECT_EQ(count.error, 0);
    EXPECT_EQ(count.bytes, 5u);
    EXPECT_STREQ(got, "hello");
}

TEST_F(Interrupted, WriteCountedGoesOnAfterASignal) {
    Pipe pipe;
    ASSERT_TRUE(pipe.in && pipe.out);
    // A full pipe blocks the writer before it has written anything.
    ::fcntl(pipe.out.Get(), F_SETFL, O_NONBLOCK);
    const std::vector<char> filler(4096, 'f');
    std::size_t queued = 0;
    for (ssize_t n; (n = ::write(pipe.out.Get(), filler.data(), filler.size())) > 0;)
        queued += static_cast<std::size_t>(n);
    ::fcntl(pipe.out.Get(), F_SETFL, 0);
    std::atomic<pid_t> writer{0};
    posix::IoCount count;
    std::thread thread([&] {
        writer = static_cast<pid_t>(::syscall(SYS_gettid));
        count = posix::WriteCounted(pipe.out.Get(), "tail", 4);
    });
    InterruptWhenBlocked(writer, thread.native_handle(), SYS_write);
    // The filler makes room for the tail; once the writer is done, the rest reads to the end.
    std::vector<char> drained(queued + 8);
    posix::IoCount read = posix::ReadAll(pipe.in.Get(), drained.data(), queued);
    thread.join();
    pipe.out.Reset();
    read.bytes += posix::ReadAll(pipe.in.Get(), drained.data() + queued, 8).bytes;
    EXPECT_EQ(count.error, 0);
    EXPECT_EQ(count.bytes, 4u);
    ASSERT_EQ(read.bytes, queued + 4);
    EXPECT_EQ(std::string(drained.data() + queued, 4), "tail");
}

}  // namespace

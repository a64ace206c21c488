#include "posix/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce) {
    const int first = OpenNull();
    const int second = OpenNull();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        posix::UniqueFd a(first);
        posix::UniqueFd moved(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(moved.Get(), first);
        posix::UniqueFd b(second);
        b = std::move(moved);  // b's own descriptor goes, b takes the moved one
        EXPECT_FALSE(IsOpen(second));
        EXPECT_TRUE(IsOpen(first));
        b.Reset(first);  // the same descriptor again: kept
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first));
}

TEST(UniqueFd, ReleaseHandsOverAndCloseTells) {
    posix::UniqueFd held(OpenNull());
    ASSERT_TRUE(held);
    const int fd = held.Release();
    EXPECT_FALSE(held);
    EXPECT_TRUE(IsOpen(fd));
    posix::UniqueFd again(fd);
    EXPECT_EQ(again.Close(), 0);
    EXPECT_FALSE(again);
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(again.Close(), 0);  // nothing held: nothing to close
}

TEST(UniqueFd, ClosingOnTheWayOutKeepsTheErrnoOfTheCallThatFailed) {
    const int fd = OpenNull();
    ASSERT_GE(fd, 0);
    ::close(fd);  // a number no longer open: closing it again fails with EBADF
    posix::UniqueFd stale(fd);
    errno = ENOSPC;
    stale.Reset();
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace

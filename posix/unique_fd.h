// A file descriptor with one owner, closed when the owner lets it go.
#pragma once

#include <utility>

namespace posix {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Hands the descriptor over without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes `fd` instead.
    void Reset(int fd = -1);
    // Closes now, for a caller that must know whether the close failed (a write the system
    // reports only then): 0 or the errno.
    int Close();

private:
    int fd_ = -1;
};

}  // namespace posix

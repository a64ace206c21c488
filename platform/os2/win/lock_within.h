// Taking a lock with a time limit.
#pragma once

#include <chrono>
#include <thread>

namespace pmwin {

// Tries `lock` until it is taken or `limit` has passed. Trying again and again instead of
// std::timed_mutex's timed wait: that wait (pthread_mutex_clocklock) is unknown to GCC 12's
// ThreadSanitizer, which then sees every such unlock as the unlock of a mutex nobody holds.
template <class Lock, class Rep, class Period>
bool LockWithin(Lock& lock, std::chrono::duration<Rep, Period> limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace pmwin

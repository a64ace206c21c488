// Polls a condition until it holds or a time limit has passed, for tests that
// must wait on another process or thread without a fixed sleep.
#pragma once

#include <chrono>
#include <thread>

namespace kovatest {

template <typename Condition>
bool WaitUntil(std::chrono::milliseconds timeout, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kovatest

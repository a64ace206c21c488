// Ctrl-C (SIGINT) and SIGTERM raise a flag instead of ending kova at once, so
// that a drive is left with its own parameters between two tracks.
#pragma once

#include <atomic>

namespace tools {

// Installs the handlers for the scope's lifetime; Raised() tells whether a
// signal came.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;
    const std::atomic<bool>* Flag() const;
    bool Raised() const;
};

}  // namespace tools

// The machine's time of day, counted in hundredths of a second as the DOS
// clock is. The count follows real time but advances by at most one
// hundredth per reading, as a tick counter does, so that a program polling
// the clock sees every tick and a wait of n ms ends at exactly n ms on the
// clock. While the speaker sounds, each reading advances the count by one
// hundredth at once: a wait for a tone costs no real time, and the tone is
// played (or recorded) for its length when it ends.
#pragma once

#include <chrono>
#include <cstdint>

namespace dos {

struct ClockTime {
    uint16_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t WeekDay = 0;  // 0 = Sunday
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    uint8_t Second = 0;
    uint8_t Hundredths = 0;
};

class Clock {
public:
    Clock();
    // Reads the clock; a reading of the time lets it tick, one of the date
    // does not.
    ClockTime Read(bool tick);
    // Hundredths counted since the machine started, without a tick.
    uint64_t Count() const { return count_; }
    void SetRunAhead(bool on) { runAhead_ = on; }

private:
    uint64_t Tick();

    std::chrono::steady_clock::time_point start_;
    int64_t startTimeOfDay_ = 0;  // hundredths since 1970, local time of the start
    uint64_t count_ = 0;
    uint64_t skipped_ = 0;
    bool runAhead_ = false;
};

}  // namespace dos

/*
 * Adds a counter of hundredths to the wall time taken once at the start and splits the sum into
 * local date and time. The counter stays at or below real elapsed time plus skipped_.
 */
#include "platform/dos/clock.h"

#include <ctime>

namespace dos {

Clock::Clock() : start_(std::chrono::steady_clock::now()) {
    const auto now = std::chrono::system_clock::now();
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 10;
    startTimeOfDay_ = hundredths;
}

uint64_t Clock::Tick() {
    if (runAhead_) {
        // Raises the limit with the count; otherwise 200 such steps would hold the clock still for
        // about 2 s afterwards.
        ++skipped_;
        return ++count_;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const uint64_t real =
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) /
        10;
    // A count left 5 behind after 50 ms without a reading gains 1 per call instead of jumping.
    if (count_ < real + skipped_) ++count_;
    return count_;
}

ClockTime Clock::Read(bool tick) {
    const int64_t hundredths = startTimeOfDay_ + static_cast<int64_t>(tick ? Tick() : count_);
    const std::time_t seconds = static_cast<std::time_t>(hundredths / 100);
    std::tm local{};
    localtime_r(&seconds, &local);
    ClockTime t;
    t.Year = static_cast<uint16_t>(local.tm_year + 1900);
    t.Month = static_cast<uint8_t>(local.tm_mon + 1);
    t.Day = static_cast<uint8_t>(local.tm_mday);
    t.WeekDay = static_cast<uint8_t>(local.tm_wday);
    t.Hour = static_cast<uint8_t>(local.tm_hour);
    t.Minute = static_cast<uint8_t>(local.tm_min);
    t.Second = static_cast<uint8_t>(local.tm_sec);
    t.Hundredths = static_cast<uint8_t>(hundredths % 100);
    return t;
}

}  // namespace dos

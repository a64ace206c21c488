// Channel 2 of the programmable interval timer (ports 42h and 43h) and the
// speaker gate (port 61h). While gate bits 0 and 1 are both on, the speaker
// sounds at the frequency the loaded divisor really gives: 1,193,182 Hz /
// divisor, rounded. The tone goes to the machine's tone output when the
// gate goes off, with its length as the clock saw it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos/clock.h"
#include "platform/dos/devices.h"

namespace dos {

inline constexpr uint32_t TimerInputHertz = 1193182;

class TimerSpeaker {
public:
    TimerSpeaker(Clock& clock, ToneOutput* tones) : clock_(clock), tones_(tones) {}

    void Out(uint16_t port, uint8_t value);
    uint8_t In(uint16_t port) const;
    // The time of day was read while the speaker may be sounding.
    void TimeRead(uint64_t count);

    uint16_t Divisor() const { return divisor_; }
    bool Sounding() const { return sounding_; }
    static uint32_t FrequencyOf(uint16_t divisor);

private:
    void Gate(uint8_t value);

    Clock& clock_;
    ToneOutput* tones_;
    uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool highNext_ = false;
    uint16_t divisor_ = 0;
    uint8_t port61_ = 0x30;
    bool sounding_ = false;
    uint64_t startCount_ = 0;
    std::optional<uint64_t> firstRead_;
    uint64_t lastRead_ = 0;
};

}  // namespace dos

#include "platform/dos/timer_speaker.h"

namespace dos {

uint32_t TimerSpeaker::FrequencyOf(uint16_t divisor) {
    const uint32_t d = divisor == 0 ? 65536u : divisor;
    return (TimerInputHertz + d / 2) / d;
}

void TimerSpeaker::Out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x43:
            // Control word: only channel 2 (bits 7-6 = 10) is modelled; a latch
            // command (access 0) leaves the access mode alone.
            if ((value >> 6) == 2 && ((value >> 4) & 3) != 0) {
                access_ = (value >> 4) & 3;
                highNext_ = false;
            }
            break;
        case 0x42:
            if (access_ == 1 || (access_ == 3 && !highNext_)) {
                divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
                if (access_ == 3) highNext_ = true;
            } else {
                divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
                highNext_ = false;
            }
            break;
        case 0x61:
            Gate(value);
            break;
        default:
            break;
    }
}

uint8_t TimerSpeaker::In(uint16_t port) const { return port == 0x61 ? port61_ : 0; }

void TimerSpeaker::TimeRead(uint64_t count) {
    if (!sounding_) return;
    if (!firstRead_) firstRead_ = count;
    lastRead_ = count;
}

void TimerSpeaker::Gate(uint8_t value) {
    port61_ = value;
    const bool on = (value & 0x03) == 0x03;
    if (on == sounding_) return;
    sounding_ = on;
    clock_.SetRunAhead(on);
    if (on) {
        startCount_ = clock_.Count();
        firstRead_.reset();
        return;
    }
    // The length the program measured between its first and last reading
    // of the clock, or the clock's own count when it read none.
    const uint64_t hundredths = firstRead_ ? lastRead_ - *firstRead_ : clock_.Count() - startCount_;
    if (tones_) tones_->Tone(FrequencyOf(divisor_), static_cast<uint32_t>(hundredths * 10));
}

}  // namespace dos

// Speaker tones through the timer's channel 2, and the clock wait.
#include "dos/console_dialogue.h"
#include "dos/runtime.h"
#include "platform/dos/interrupts.h"

namespace dos {

void PlayTone(uint32_t frequency, uint32_t milliseconds) {
    if (frequency == 0) return;
    // 533000, not the timer's 1,193,182 Hz: the tone sounds about 2.24 times
    // the nominal frequency, as it always has.
    const auto divisor = static_cast<uint16_t>(533000u / frequency);
    OutPort(0x43, 0xB6);  // channel 2, low then high byte, square wave
    OutPort(0x42, static_cast<uint8_t>(divisor));
    OutPort(0x42, static_cast<uint8_t>(divisor >> 8));
    const uint8_t gate = InPort(0x61);
    OutPort(0x61, static_cast<uint8_t>(gate | 0x03));
    WaitMilliseconds(milliseconds);
    OutPort(0x61, gate);
}

void WaitMilliseconds(uint32_t milliseconds) {
    // Compared as a difference, so that the 32-bit count may wrap during the
    // wait without stretching it.
    const uint32_t start = RtClockMilliseconds();
    while (RtClockMilliseconds() - start < milliseconds) {
    }
}

}  // namespace dos

// Tones: played through the sound card (ALSA) where a device opens, or recorded to the file
// named by KOVA_TONES, one line "FREQUENCY DURATION" (Hz and ms) per tone, e.g. "100 100".
#pragma once

#include "platform/host/environment.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class ToneSink {
public:
    virtual ~ToneSink() = default;
    // A tone of `hz` for `ms` milliseconds; returns when it has sounded.
    virtual void Play(std::uint32_t hz, std::uint32_t ms) = 0;
    // A tone that sounds from Start until Stop (a speaker gated on and off).
    virtual void Start(std::uint32_t hz) = 0;
    virtual void Stop() = 0;
};

// The frequency that the PC timer's channel 2 produces with this divisor (0 counts as 65536):
// 1,193,182 Hz / divisor, rounded.
std::uint32_t TimerFrequency(std::uint16_t divisor);

// Records tones to a file; Play returns at once, Stop records the time since Start in ms.
std::unique_ptr<ToneSink> CreateToneRecorder(const std::string& path);
// Plays through ALSA's default device; nothing when no device opens (or ALSA is not built in).
std::unique_ptr<ToneSink> CreateAlsaTones();
// Keeps the time of each tone without a sound.
std::unique_ptr<ToneSink> CreateSilentTones();
// KOVA_TONES set: the recorder; else ALSA; else silence.
std::unique_ptr<ToneSink> CreateToneSink(const Environment& env);

}  // namespace host

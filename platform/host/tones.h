// Tones: played on a sound device where one can be used, or recorded to the file named by
// KOVA_TONES, one line "FREQUENCY DURATION" (Hz and ms) per tone, e.g. "100 100";
// KOVA_TONES=off keeps them silent.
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

// A way to make tones audible; null when this machine does not let us.
using ToneDevice = std::unique_ptr<ToneSink> (*)();

// The frequency that the PC timer's channel 2 produces with this divisor (0 counts as 65536):
// 1,193,182 Hz / divisor, rounded.
std::uint32_t TimerFrequency(std::uint16_t divisor);

// Records tones to a file; Play returns at once, Stop records the time since Start in ms.
std::unique_ptr<ToneSink> CreateToneRecorder(const std::string& path);
// Keeps the time of each tone without a sound.
std::unique_ptr<ToneSink> CreateSilentTones();
// The PC speaker: the console's KIOCSOUND, else an input device with SND_TONE (the pcspkr
// driver); else the terminal bell once per tone; null when there is no terminal either.
std::unique_ptr<ToneSink> CreateSpeakerTones();
// The pieces CreateSpeakerTones tries in turn, each null when it cannot sound here: the
// speaker of the virtual console at `path`, the first input device in `folder` that takes
// SND_TONE, and the bell of the terminal on `fd` (which stays open).
std::unique_ptr<ToneSink> CreateConsoleSpeaker(const std::string& path);
std::unique_ptr<ToneSink> CreateInputSpeaker(const std::string& folder);
std::unique_ptr<ToneSink> CreateTerminalBell(int fd);
// KOVA_TONES=PATH: the recorder; KOVA_TONES=off: silence; else the device when it gives a
// sink, else silence.
std::unique_ptr<ToneSink> CreateToneSink(const Environment& env, ToneDevice device);

}  // namespace host

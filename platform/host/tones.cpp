/*
 * Chooses where tones go and supplies the two sinks that need no sound device. One appends a line
 * of text per finished tone, the other makes no sound. The KOVA_TONES setting is looked at first,
 * so the device function is not even called when it is set.
 */
#include "platform/host/tones.h"

#include <chrono>
#include <thread>

#include "posix/append_file.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

class ToneRecorder final : public ToneSink {
public:
    explicit ToneRecorder(std::string path) : path_(std::move(path)) {}

    void Play(std::uint32_t hz, std::uint32_t ms) override { Record(hz, ms); }
    void Start(std::uint32_t hz) override {
        hz_ = hz;
        // A steady clock, so that setting the system time during a tone cannot distort its length.
        started_ = Clock::now();
        running_ = true;
    }
    void Stop() override {
        // A Stop without a Start, or a second Stop, records nothing.
        if (!running_) return;
        running_ = false;
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started_);
        // Adding 0.5 before the cast rounds to the nearest millisecond: 99.6 becomes 100, not 99.
        Record(hz_, static_cast<std::uint32_t>(elapsed.count() + 0.5));
    }

private:
    void Record(std::uint32_t hz, std::uint32_t ms) {
        const std::string line = std::to_string(hz) + " " + std::to_string(ms) + "\n";
        [[maybe_unused]] const bool recorded = posix::AppendToFile(path_, line);
    }

    std::string path_;
    std::uint32_t hz_ = 0;
    Clock::time_point started_;
    bool running_ = false;
};

class SilentTones final : public ToneSink {
public:
    void Play(std::uint32_t, std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Start(std::uint32_t) override {}
    void Stop() override {}
};

}  // namespace

std::uint32_t TimerFrequency(std::uint16_t divisor) {
    constexpr std::uint32_t kTimerClock = 1193182;
    const std::uint32_t d = divisor == 0 ? 65536u : divisor;
    // Half the divisor is added to round to the nearest: 11932 gives 1199148 / 11932 = 100, where
    // plain division would give 99.
    return (kTimerClock + d / 2) / d;
}

std::unique_ptr<ToneSink> CreateToneRecorder(const std::string& path) {
    return std::make_unique<ToneRecorder>(path);
}

std::unique_ptr<ToneSink> CreateSilentTones() { return std::make_unique<SilentTones>(); }

std::unique_ptr<ToneSink> CreateToneSink(const Environment& env, ToneDevice device) {
    if (const auto value = env("KOVA_TONES")) {
        if (*value == "off") return CreateSilentTones();
        return CreateToneRecorder(*value);
    }
    // A null device function and a device that returns null both end in silence.
    if (auto audible = device ? device() : nullptr) return audible;
    return CreateSilentTones();
}

}  // namespace host

// Tones on the PC speaker, as a DOS program sounds them: the console's speaker control, or
// the pcspkr input device, else the terminal bell. Needs no library, so the statically
// linked text restorer can use it anywhere.
#include "platform/host/tones.h"
#include "posix/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace host {
namespace {

constexpr std::uint32_t kTimerClock = 1193182;

void Wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A speaker that is switched on with a frequency and off again.
class GatedSpeaker : public ToneSink {
public:
    void Play(std::uint32_t hz, std::uint32_t ms) override {
        Start(hz);
        Wait(ms);
        Stop();
    }
    void Start(std::uint32_t hz) override {
        if (hz > 0) Sound(hz);
        sounding_ = hz > 0;
    }
    void Stop() override {
        if (sounding_) Sound(0);
        sounding_ = false;
    }

protected:
    // Sounds `hz`, or silences the speaker with 0.
    virtual void Sound(std::uint32_t hz) = 0;

private:
    bool sounding_ = false;
};

// KIOCSOUND on a virtual console: the timer divisor, 0 for silence.
class ConsoleSpeaker final : public GatedSpeaker {
public:
    explicit ConsoleSpeaker(posix::UniqueFd fd) : fd_(std::move(fd)) {}
    ~ConsoleSpeaker() override { Stop(); }

private:
    void Sound(std::uint32_t hz) override {
        const unsigned long divisor = hz == 0 ? 0 : std::max<std::uint32_t>(1, kTimerClock / hz);
        ::ioctl(fd_.Get(), KIOCSOUND, divisor);
    }

    posix::UniqueFd fd_;
};

// An input device that takes SND_TONE events (the pcspkr driver): the frequency, 0 for
// silence.
class InputSpeaker final : public GatedSpeaker {
public:
    explicit InputSpeaker(posix::UniqueFd fd) : fd_(std::move(fd)) {}
    ~InputSpeaker() override { Stop(); }

private:
    void Sound(std::uint32_t hz) override {
        input_event event{};
        event.type = EV_SND;
        event.code = SND_TONE;
        event.value = static_cast<std::int32_t>(hz);
        [[maybe_unused]] const ssize_t n = ::write(fd_.Get(), &event, sizeof event);
    }

    posix::UniqueFd fd_;
};

// The terminal bell, once per tone; the tone still takes its time.
class TerminalBell final : public ToneSink {
public:
    explicit TerminalBell(int fd) : fd_(fd) {}
    void Play(std::uint32_t, std::uint32_t ms) override {
        Ring();
        Wait(ms);
    }
    void Start(std::uint32_t) override { Ring(); }
    void Stop() override {}

private:
    void Ring() { [[maybe_unused]] const ssize_t n = ::write(fd_, "\a", 1); }

    int fd_;
};

bool HasToneEvents(int fd) {
    unsigned long bits = 0;
    return ::ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) >= 0 && (bits & (1ul << SND_TONE));
}

}  // namespace

std::unique_ptr<ToneSink> CreateConsoleSpeaker(const std::string& path) {
    posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return nullptr;
    // A pseudo-terminal refuses the call, and so does a console we may not use.
    if (::ioctl(fd.Get(), KIOCSOUND, 0ul) != 0) return nullptr;
    return std::make_unique<ConsoleSpeaker>(std::move(fd));
}

std::unique_ptr<ToneSink> CreateInputSpeaker(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return nullptr;
    std::unique_ptr<ToneSink> speaker;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).substr(0, 5) != "event") continue;
        const std::string path = folder + "/" + entry->d_name;
        posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd && HasToneEvents(fd.Get())) {
            speaker = std::make_unique<InputSpeaker>(std::move(fd));
            break;
        }
    }
    ::closedir(dir);
    return speaker;
}

std::unique_ptr<ToneSink> CreateTerminalBell(int fd) {
    if (!::isatty(fd)) return nullptr;
    return std::make_unique<TerminalBell>(fd);
}

std::unique_ptr<ToneSink> CreateSpeakerTones() {
    // The terminal we run on when it is a virtual console, then the console in front
    // (allowed to root).
    for (const char* console : {"/dev/tty", "/dev/tty0"})
        if (auto speaker = CreateConsoleSpeaker(console)) return speaker;
    if (auto speaker = CreateInputSpeaker("/dev/input")) return speaker;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (auto bell = CreateTerminalBell(fd)) return bell;
    return nullptr;
}

}  // namespace host

// Tones as square waves on ALSA's default playback device, for the window restorer.
// libasound is loaded when the first tone sounds, so the window restorer starts on a
// machine without it (and then stays silent).
#include "platform/host/alsa/tones_alsa.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/tones.h"

namespace host {
namespace {

// Frames per second. The device is opened with one channel, so a frame is one 16-bit sample and
// vector sizes count frames.
constexpr unsigned kRate = 48000;

// The few libasound calls the tones need, looked up at run time.
struct Alsa {
    decltype(&snd_lib_error_set_handler) lib_error_set_handler;
    decltype(&snd_pcm_open) pcm_open;
    decltype(&snd_pcm_set_params) pcm_set_params;
    decltype(&snd_pcm_close) pcm_close;
    decltype(&snd_pcm_drain) pcm_drain;
    decltype(&snd_pcm_prepare) pcm_prepare;
    decltype(&snd_pcm_drop) pcm_drop;
    decltype(&snd_pcm_writei) pcm_writei;
    decltype(&snd_pcm_recover) pcm_recover;
};

// F is deduced from the table's field, so the cast takes the type that the ALSA header declares.
template <typename F>
bool Bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const Alsa* LoadAlsa() {
    // Runs once; a failed load is remembered too, and later calls return null without trying
    // again.
    static const Alsa* loaded = []() -> const Alsa* {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Alsa a;
        const bool all = Bind(library, "snd_lib_error_set_handler", a.lib_error_set_handler) &&
                         Bind(library, "snd_pcm_open", a.pcm_open) &&
                         Bind(library, "snd_pcm_set_params", a.pcm_set_params) &&
                         Bind(library, "snd_pcm_close", a.pcm_close) &&
                         Bind(library, "snd_pcm_drain", a.pcm_drain) &&
                         Bind(library, "snd_pcm_prepare", a.pcm_prepare) &&
                         Bind(library, "snd_pcm_drop", a.pcm_drop) &&
                         Bind(library, "snd_pcm_writei", a.pcm_writei) &&
                         Bind(library, "snd_pcm_recover", a.pcm_recover);
        // A table with a missing function is not handed out. The library stays open, since the
        // pointers lead into it.
        return all ? &a : nullptr;
    }();
    return loaded;
}

// ALSA reports a missing card on standard error; the console belongs to the restorer.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// One thread at a time uses the PCM: Play, Start and the destructor first call Stop, which joins
// the player thread.
class AlsaTones final : public ToneSink {
public:
    AlsaTones(const Alsa& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}
    ~AlsaTones() override {
        Stop();
        alsa_.pcm_close(pcm_);
    }

    void Play(std::uint32_t hz, std::uint32_t ms) override {
        Stop();
        // 100 ms gives 48000 * 100 / 1000 = 4800 frames.
        const std::size_t frames = std::size_t{kRate} * ms / 1000;
        std::vector<std::int16_t> wave(frames);
        Fill(wave, hz, 0);
        Write(wave);
        // Blocks until the tone has played out. Draining leaves the stream stopped, so it must be
        // prepared before the next write.
        alsa_.pcm_drain(pcm_);
        alsa_.pcm_prepare(pcm_);
    }

    void Start(std::uint32_t hz) override {
        Stop();
        // Set before the thread starts, or its loop could end at once.
        running_ = true;
        player_ = std::thread([this, hz] {
            std::vector<std::int16_t> period(kRate / 50);  // 20 ms at a time
            std::size_t phase = 0;
            while (running_) {
                Fill(period, hz, phase);
                // Carrying the phase on lets the wave continue across blocks without a jump, which
                // would be heard as a click.
                phase += period.size();
                Write(period);
            }
            // Discards what is still queued, so the tone ends without playing out the buffer.
            alsa_.pcm_drop(pcm_);
            alsa_.pcm_prepare(pcm_);
        });
    }

    void Stop() override {
        // The player sees the flag after its current block. Once joined, it has already prepared
        // the stream for the next tone.
        running_ = false;
        if (player_.joinable()) player_.join();
    }

private:
    static void Fill(std::vector<std::int16_t>& wave, std::uint32_t hz, std::size_t phase) {
        // Half a wave in frames: 440 Hz gives 48000 / 880 = 54, which sounds at about 444 Hz. The
        // minimum of 1 avoids dividing by zero above 24000 Hz, and 0 Hz gives silence.
        const std::size_t half = hz == 0 ? 0 : std::max<std::size_t>(1, kRate / (2 * hz));
        for (std::size_t i = 0; i < wave.size(); ++i) {
            wave[i] = half == 0 ? 0 : (((phase + i) / half) % 2 ? 6000 : -6000);
        }
    }

    void Write(const std::vector<std::int16_t>& wave) {
        std::size_t done = 0;
        while (done < wave.size()) {
            snd_pcm_sframes_t n = alsa_.pcm_writei(pcm_, wave.data() + done, wave.size() - done);
            // A successful recovery returns 0, so done stays put and the same frames are sent
            // again.
            if (n < 0) n = alsa_.pcm_recover(pcm_, static_cast<int>(n), 1);
            // An error that cannot be recovered drops the rest of the block.
            if (n < 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    const Alsa& alsa_;
    snd_pcm_t* pcm_;
    std::atomic<bool> running_{false};
    std::thread player_;
};

}  // namespace

std::unique_ptr<ToneSink> CreateAlsaTones() {
    const Alsa* alsa = LoadAlsa();
    if (!alsa) return nullptr;
    // Installed before the open, which is where a missing card would be reported.
    alsa->lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    if (alsa->pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    // Lets ALSA resample if the card lacks this rate, and asks for a latency of 50,000
    // microseconds, or 50 ms.
    if (alsa->pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                             50000) < 0) {
        // No AlsaTones owns the PCM yet, so it is closed here.
        alsa->pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaTones>(*alsa, pcm);
}

}  // namespace host

// Tones through the host: the sound card, or the KOVA_TONES record.
#include <memory>
#include <mutex>

#include "platform/host/alsa/tones_alsa.h"
#include "platform/host/environment.h"
#include "platform/host/tones.h"
#include "platform/os2/doscalls.h"

namespace {

constexpr USHORT kLowestFrequency = 37, kHighestFrequency = 32767;

}  // namespace

USHORT DosBeep(USHORT usFrequency, USHORT usDuration) {
    if (usFrequency < kLowestFrequency || usFrequency > kHighestFrequency)
        return ERROR_INVALID_FREQUENCY;
    // One sink for the process, chosen at the first tone; never destroyed, so
    // a tone on another thread at exit still finds it.
    static std::mutex& mutex = *new std::mutex;
    static host::ToneSink& sink =
        *host::CreateToneSink(host::ProcessEnvironment(), host::CreateAlsaTones).release();
    std::lock_guard lock(mutex);
    sink.Play(usFrequency, usDuration);
    return NO_ERROR;
}

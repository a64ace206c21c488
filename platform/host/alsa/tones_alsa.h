// Tones on the sound card, for the window restorer (a dynamic program).
#pragma once

#include "platform/host/tones.h"

namespace host {

// Plays through ALSA's default device; null when libasound or a device is missing (or
// ALSA is not built in).
std::unique_ptr<ToneSink> CreateAlsaTones();

}  // namespace host

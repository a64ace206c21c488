// Builds without ALSA have no sound card.
#include "platform/host/alsa/tones_alsa.h"

namespace host {

std::unique_ptr<ToneSink> CreateAlsaTones() { return nullptr; }

}  // namespace host

// Builds without ALSA have no sound device.
#include "platform/host/tones.h"

namespace host {

std::unique_ptr<ToneSink> CreateAlsaTones() { return nullptr; }

}  // namespace host

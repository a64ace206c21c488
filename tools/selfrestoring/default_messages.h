// The message table that `kova build` puts into an image unless --messages
// gives another one.
#pragma once

#include <string>
#include <vector>

namespace tools {

// The 66 default texts in UTF-8, as written in the source.
const std::vector<std::string>& DefaultMessagesUtf8();

// The same texts in code page 850, as the image carries them.
std::vector<std::string> DefaultMessages();

}  // namespace tools

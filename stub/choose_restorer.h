// Which restorer a self-restoring file runs.
#pragma once

#include <optional>
#include <string>

namespace stub {

enum class Restorer { Dos, Os2 };

// KOVA_SYSTEM=os2 or dos decides; without it the window restorer when it is
// built and a display can be reached, else the text restorer. An unknown
// KOVA_SYSTEM value gives no answer.
std::optional<Restorer> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                       bool displayAvailable);

}  // namespace stub

// Which restorer a self-restoring file runs.
#pragma once

#include <optional>

namespace stub {

enum class Restorer { Dos, Os2 };

struct RestorerChoice {
    Restorer Which = Restorer::Dos;
    // The window restorer was asked for by name: when it cannot start, that is an error,
    // not a reason to run the text restorer.
    bool Required = false;
};

// A command line that asks for an image file (/D) runs the text restorer whatever
// KOVA_SYSTEM and the display say: the window restorer writes only drives. Otherwise
// KOVA_SYSTEM=os2 or dos decides (os2 even in a file without the window restorer: the
// caller then refuses); without it the window restorer when it is built and a display is
// set, else the text restorer. An unknown KOVA_SYSTEM value gives no answer.
std::optional<RestorerChoice> ChooseRestorer(const char* system, bool windowRestorerBuilt,
                                             bool displaySet, bool imageFileAsked);

// Exit codes of the start-up itself (the restorers' own codes lie elsewhere).
inline constexpr int UnknownSystemExit = 125;      // KOVA_SYSTEM names no restorer here
inline constexpr int WindowCannotStartExit = 126;  // KOVA_SYSTEM=os2, and no window can open

}  // namespace stub

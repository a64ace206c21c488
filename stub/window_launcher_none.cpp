// A stub built without Qt carries no window restorer.
#include "stub/window_launcher.h"

namespace stub {

bool CarriesWindowRestorer() { return false; }

WindowRun RunWindowRestorer(char**, uint32_t, uint32_t, const std::string&) {
    WindowRun run;
    run.WhyNot = "this file carries no window restorer";
    return run;
}

}  // namespace stub

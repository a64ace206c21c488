// Runs the window restorer program the stub carries, from memory.
#pragma once

#include <cstdint>
#include <string>

namespace stub {

struct WindowRun {
    // The program reported that its window system is up (or the user stopped it before it
    // did): its run is the outcome.
    bool Started = false;
    int ExitCode = 0;    // when started: its exit code (128 + the signal that ended it)
    std::string WhyNot;  // when not started: the reason, in a few words
};

// Whether this stub carries the window restorer (a build without Qt does not).
bool CarriesWindowRestorer();

// Unpacks the window program into a memory file and runs it with `argv` and this
// environment, telling it the slot's constants and `programFile`, the self-restoring file's
// real path. Returns once it has ended, or once it is known that it did not start (no input
// read and no drive touched then).
WindowRun RunWindowRestorer(char** argv, uint32_t imageOffset, uint32_t baseOffset,
                            const std::string& programFile);

}  // namespace stub

// A child process for code that must not be trusted with kova's own process:
// libdsk's readers of archive files from someone else. The child is forked
// before that code runs, bounded in CPU time, memory and file size, kept from
// creating files, opening files for writing and starting programs, and killed
// at a deadline; what it found comes back as bytes it wrote into a memory
// file. docs/jail.md says what this stops and what it does not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace tools {

struct JailLimits {
    // Wall-clock time from the fork to the answer; the child is killed then.
    std::chrono::milliseconds Deadline{5000};
    unsigned CpuSeconds = 4;
    uint64_t AddressSpaceBytes = 1ull << 30;
    // The largest file the child may write, memory files included.
    uint64_t FileSizeBytes = 64ull << 20;
    // The largest answer the parent reads.
    uint64_t AnswerBytes = 64ull << 20;
};

struct JailOutcome {
    enum Kind {
        Answered,     // the body returned; Answer holds what it wrote
        Failed,       // the body threw, or the child exited with a failure
        Crashed,      // killed by a signal of its own (Signal), a forbidden call included
        OutOfLimits,  // beyond its CPU time, file size or answer size
        OutOfTime,    // still running at the deadline, killed
    };
    Kind End = Failed;
    int Signal = 0;
    std::vector<uint8_t> Answer;
};

// Runs `body` in a jailed child. `body` gets the descriptor to write its
// answer to; of this process's descriptors only those in `keep` stay open in
// the child (standard input and output become /dev/null). The child's
// temporary files are memory files (TMPDIR names none it could create).
JailOutcome RunInJail(const std::function<void(int answerFd)>& body, const std::vector<int>& keep,
                      const JailLimits& limits = {});

// Whether RunInJail can bound the child's address space in this build:
// not under the address sanitizer, whose shadow memory needs terabytes.
bool JailBoundsAddressSpace();

// True inside a jailed child: code that makes temporary files then makes
// memory files.
bool InsideJail();

}  // namespace tools

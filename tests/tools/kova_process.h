// Runs the built kova (and the disk tools) in a subprocess for the tests, in
// a temporary directory of each test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace kovatest {

struct RunResult {
    int ExitCode = -1;  // the exit status, or -signal when the process died
    std::string Out;
    std::string Err;
};

// Runs `program` with `args`, standard input from /dev/null.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);
RunResult RunKova(const std::vector<std::string>& args);

struct RunOptions {
    std::string InputPath = "/dev/null";  // standard input
    int OutputFd = -1;                    // standard output when set (Out stays empty)
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options);
RunResult RunKova(const std::vector<std::string>& args, const RunOptions& options);

// Deterministic bytes that compress like real files: text-like runs mixed
// with noise.
std::vector<uint8_t> SampleBytes(std::size_t size, uint32_t seed);

}  // namespace kovatest

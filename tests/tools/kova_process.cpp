/*
 * Runs a program for the tests and makes their sample data. The shorter overloads end in the
 * RunProgram that takes options, which builds the argument list, hands it to RunProcess under one
 * shared time limit and repacks the result.
 */
#include "tests/tools/kova_process.h"

#include <chrono>
#include <optional>

namespace kovatest {
namespace {

// Long enough for the slowest build or extraction under the sanitizers.
constexpr std::chrono::minutes kTimeLimit{5};

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(program, args, RunOptions{});
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<std::string> input;
    // "/dev/null" stays an unset input and is not opened here; another path is read whole into
    // memory before the program starts, so it must come to an end.
    if (options.InputPath != "/dev/null") input = ReadText(options.InputPath);
    ProcessPlace place;
    place.OutputFd = options.OutputFd;
    const ProcessResult run = RunProcess(argv, {}, input, kTimeLimit, place);
    return {run.ExitCode, run.Out, run.Err};
}

RunResult RunKova(const std::vector<std::string>& args) { return RunProgram(KOVA_BINARY, args); }

RunResult RunKova(const std::vector<std::string>& args, const RunOptions& options) {
    return RunProgram(KOVA_BINARY, args, options);
}

std::vector<uint8_t> SampleBytes(std::size_t size, uint32_t seed) {
    static const char words[] = "diskette track sector cylinder head format restore image ";
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top four bits choose: 0 to 2 of 16 give a noise byte, the rest a letter up to six
        // places ahead in the 57 characters of words, its NUL left out. At i = 56 a shift of 3
        // wraps to index 2, 's'.
        bytes[i] = (x >> 28) < 3
                       ? static_cast<uint8_t>(x >> 16)
                       : static_cast<uint8_t>(words[(i + (x >> 20) % 7) % (sizeof words - 1)]);
    }
    return bytes;
}

}  // namespace kovatest

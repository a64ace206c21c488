// Runs the built kova (and the disk tools) in a subprocess for the tests, in
// a temporary directory of each test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A directory removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);

// Path of a disk tool (mkfs.fat, mformat, mcopy, fsck.fat), or "" when this
// machine lacks it.
std::string FindTool(const std::string& name);

// Deterministic bytes that compress like real files: text-like runs mixed
// with noise.
std::vector<uint8_t> SampleBytes(std::size_t size, uint32_t seed);

}  // namespace kovatest

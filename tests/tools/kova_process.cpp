#include "tests/tools/kova_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace kovatest {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(program, args, RunOptions{});
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    char outTemplate[] = "/tmp/kova-test-out-XXXXXX";
    char errTemplate[] = "/tmp/kova-test-err-XXXXXX";
    const int outFd = mkstemp(outTemplate);
    const int errFd = mkstemp(errTemplate);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, options.InputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, options.OutputFd >= 0 ? options.OutputFd : outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    result.Out = Slurp(outTemplate);
    result.Err = Slurp(errTemplate);
    unlink(outTemplate);
    unlink(errTemplate);
    return result;
}

RunResult RunKova(const std::vector<std::string>& args) { return RunProgram(KOVA_BINARY, args); }

RunResult RunKova(const std::vector<std::string>& args, const RunOptions& options) {
    return RunProgram(KOVA_BINARY, args, options);
}

TempDir::TempDir() {
    char name[] = "/tmp/kova-test-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string FindTool(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::vector<uint8_t> SampleBytes(std::size_t size, uint32_t seed) {
    static const char words[] = "diskette track sector cylinder head format restore image ";
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = (x >> 28) < 3 ? static_cast<uint8_t>(x >> 16)
                                 : static_cast<uint8_t>(words[(i + (x >> 20) % 7) % (sizeof words - 1)]);
    }
    return bytes;
}

}  // namespace kovatest

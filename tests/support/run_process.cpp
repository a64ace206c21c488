/*
 * Runs a child with its standard streams tied to scratch files, polls until it ends or the time
 * limit passes, and then reads the files back into the result. Files are used instead of pipes, so
 * a child with much output cannot block on a full pipe while this process only polls.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/files.h"

extern char** environ;

namespace kovatest {
namespace {

// A temporary file (in $TMPDIR) that is gone again when the run is over.
struct ScratchFile {
    std::string path = (std::filesystem::temp_directory_path() / "kova-run-XXXXXX").string();
    // mkstemp writes the final name into path, so path must be declared, and thus initialised,
    // before fd.
    int fd = ::mkstemp(path.data());
    ~ScratchFile() {
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    }
};

// Merging through a map leaves one entry per name, with the values of Set replacing inherited
// ones.
std::vector<std::string> EnvironmentOf(const Environment& env) {
    std::map<std::string, std::string> all;
    if (env.Inherit) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos)
                all[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    for (const auto& [key, value] : env.Set) all[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : all) entries.push_back(key + "=" + value);
    return entries;
}

// A name without a slash is looked for along the child's PATH, as a shell
// would do for it.
std::string ProgramPath(const std::string& name, const Environment& env) {
    if (name.find('/') != std::string::npos) return name;
    std::string path;
    // A PATH in Set wins; the test's own counts only when the environment is inherited.
    if (auto set = env.Set.find("PATH"); set != env.Set.end()) path = set->second;
    else if (const char* own = std::getenv("PATH"); own && env.Inherit) path = own;
    std::size_t start = 0;
    // For "/usr/bin:/bin" the parts start at 0 and 9, and the next start, 14, passes the size of
    // 13 and ends the loop. Empty parts are skipped.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& env,
                         const std::optional<std::string>& input, std::chrono::milliseconds timeout,
                         const ProcessPlace& place) {
    ProcessResult result;
    if (argv.empty()) return result;
    ScratchFile in, out, err;
    int inputFd = -1;
    if (input) {
        WriteText(in.path, *input);
        // A fresh open starts at offset 0, which the child's reads then move.
        inputFd = ::open(in.path.c_str(), O_RDONLY);
    }

    // The child carries these out in order before it loads the program, so a relative program path
    // with a slash is resolved from place.Directory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!place.Directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, place.Directory.c_str());
    if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, place.OutputFd >= 0 ? place.OutputFd : out.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd, 2);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into these strings, so the vector must stay unchanged until the spawn is done.
    std::vector<std::string> entries = EnvironmentOf(env);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string program = ProgramPath(argv[0], env);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Nothing ran: ExitCode keeps its -1 and TimedOut stays false.
    if (spawned != 0) {
        if (inputFd >= 0) ::close(inputFd);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, 0 means the child is still running. After a kill, the blocking wait collects
    // it, so no zombie remains and status is filled.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.TimedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exit code 3 gives 3; a child killed at the time limit normally gives -9.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Read by path, because out.fd shares its offset with the child and would start where the
    // child stopped writing.
    result.Out = ReadText(out.path);
    result.Err = ReadText(err.path);
    if (inputFd >= 0) {
        // The open file is shared: its offset is where the child stopped reading.
        char buffer[4096];
        // If the child read 10 of 25 bytes, the other 15 land in Unread. A child with buffered
        // input may have read further than it used.
        for (ssize_t got; (got = ::read(inputFd, buffer, sizeof buffer)) > 0;)
            result.Unread.append(buffer, static_cast<std::size_t>(got));
        ::close(inputFd);
    }
    return result;
}

std::string FindTool(const std::string& name) {
    // The folders are fixed and PATH is not consulted; the first executable match wins.
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string candidate = std::string(dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace kovatest

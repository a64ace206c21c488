// Runs several commands in turn, ROUNDS times, pinned to one processor, and
// prints one line per round: each command's wall and CPU time (user + system)
// in microseconds, in the order given. Taking the commands in turn lets a
// change in the machine's load touch all of them alike; one round before the
// first printed warms the page cache.
//
//   kova-bench-time ROUNDS CPU -- OUT [<INPUT] [NAME=VALUE...] COMMAND [ARG...] [-- ...]...
//
// CPU is the processor to pin to (-1: none). OUT, the file the command
// writes, is removed before each run, so that every run creates it anew; "-"
// removes nothing (a command that writes over a file it finds). Standard
// input is INPUT where it is given, else /dev/null; standard output and
// error are /dev/null. NAME=VALUE sets a variable for that command alone.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

struct Command {
    const char* Output;
    const char* Input = "/dev/null";
    std::vector<char*> Argv;  // ends with nullptr
    std::vector<char*> Env;   // the variables, then the given ones; ends with nullptr
};

struct Times {
    long long WallUs;
    long long CpuUs;
};

long long Microseconds(const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; }

bool Run(Command& command, Times& times) {
    if (std::strcmp(command.Output, "-") != 0) unlink(command.Output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, command.Input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, command.Argv[0], &actions, nullptr, command.Argv.data(),
                                    command.Env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "kova-bench-time: cannot run %s\n", command.Argv[0]);
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kova-bench-time: %s failed\n", command.Argv[0]);
        return false;
    }
    times.WallUs = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    times.CpuUs = Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(
            stderr,
            "usage: kova-bench-time ROUNDS CPU -- OUT [<INPUT] [NAME=VALUE...] COMMAND [ARG...] "
            "[-- ...]...\n");
        return 1;
    }
    const int rounds = std::atoi(argv[1]);
    const int cpu = std::atoi(argv[2]);
    std::vector<Command> commands;
    std::vector<std::vector<char*>> given;  // each command's NAME=VALUE
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            if (i + 2 >= argc) return 1;
            commands.push_back(Command{argv[i + 1], "/dev/null", {}, {}});
            given.emplace_back();
            ++i;
            if (argv[i + 1][0] == '<') commands.back().Input = argv[++i] + 1;
            continue;
        }
        if (commands.back().Argv.empty() && std::strchr(argv[i], '=') != nullptr)
            given.back().push_back(argv[i]);
        else commands.back().Argv.push_back(argv[i]);
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        if (commands[c].Argv.empty()) return 1;
        commands[c].Argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) {
            const std::size_t name = std::strcspn(*e, "=");
            bool replaced = false;
            for (char* g : given[c]) replaced = replaced || std::strncmp(g, *e, name + 1) == 0;
            if (!replaced) commands[c].Env.push_back(*e);
        }
        commands[c].Env.insert(commands[c].Env.end(), given[c].begin(), given[c].end());
        commands[c].Env.push_back(nullptr);
    }

    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::perror("kova-bench-time: sched_setaffinity");
            return 2;
        }
    }
    std::vector<Times> times(commands.size());
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c)
            if (!Run(commands[c], times[c])) return 2;
        if (round < 0) continue;
        for (std::size_t c = 0; c < commands.size(); ++c)
            std::printf("%s%lld %lld", c ? " " : "", times[c].WallUs, times[c].CpuUs);
        std::printf("\n");
    }
    return 0;
}

// Runs several commands in turn, ROUNDS times, pinned to one processor, and
// prints one line per round: each command's wall and CPU time (user + system)
// in microseconds, in the order given. Taking the commands in turn lets a
// change in the machine's load touch all of them alike; one round before the
// first printed warms the page cache.
//
//   kova-bench-time ROUNDS CPU -- OUT COMMAND [ARG...] [-- OUT COMMAND [ARG...]]...
//
// CPU is the processor to pin to (-1: none). OUT, the file the command
// writes, is removed before each run, so that every run creates it anew.
// Standard input, output and error of the commands are /dev/null.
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
    std::vector<char*> Argv;  // ends with nullptr
};

struct Times {
    long long WallUs;
    long long CpuUs;
};

long long Microseconds(const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; }

bool Run(Command& command, Times& times) {
    unlink(command.Output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, command.Argv[0], &actions, nullptr, command.Argv.data(), environ);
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
        std::fprintf(stderr,
                     "usage: kova-bench-time ROUNDS CPU -- OUT COMMAND [ARG...] [-- ...]...\n");
        return 1;
    }
    const int rounds = std::atoi(argv[1]);
    const int cpu = std::atoi(argv[2]);
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            if (i + 2 >= argc) return 1;
            commands.push_back({argv[i + 1], {}});
            ++i;
            continue;
        }
        commands.back().Argv.push_back(argv[i]);
    }
    for (Command& c : commands) c.Argv.push_back(nullptr);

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

#include "tools/images/jail.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/unique_fd.h"
#include "tools/images/jail_filter.h"
#include "tools/output/memory_file.h"

namespace tools {
namespace {

// Set by CMake for the builds under the address sanitizer.
constexpr bool AddressSanitizer = KOVA_ADDRESS_SANITIZER;

bool insideJail = false;

// The child's own exit codes.
constexpr int BodyReturned = 0;
constexpr int BodyThrew = 70;
constexpr int SetUpFailed = 71;

void Limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// Closes every descriptor but `keep` (sorted), from 3 up.
void CloseAllBut(std::vector<int> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (const int fd : keep) {
        if (fd < static_cast<int>(from)) continue;
        if (static_cast<unsigned>(fd) > from) syscall(SYS_close_range, from, fd - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    if (syscall(SYS_close_range, from, ~0u, 0) == 0) return;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (long fd = from; fd < most; ++fd)
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) close(static_cast<int>(fd));
}

[[noreturn]] void RunChild(const std::function<void(int)>& body, int answerFd, pid_t parent,
                           std::vector<int> keep, const JailLimits& limits) {
    // Dies with its parent, so that an interrupted kova leaves no child behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(SetUpFailed);
    // Ctrl-C goes to the parent, which ends the child.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) _exit(SetUpFailed);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    keep.push_back(answerFd);
    CloseAllBut(keep);
    // Temporary files become memory files (see InsideJail); this names a
    // folder where nothing can be created, for any other code.
    setenv("TMPDIR", "/proc/self/fd", 1);
    insideJail = true;

    // No core file anywhere, no tracing, no new privileges.
    prctl(PR_SET_DUMPABLE, 0);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, limits.CpuSeconds);
    Limit(RLIMIT_FSIZE, limits.FileSizeBytes);
    Limit(RLIMIT_NOFILE, 16);
    if (!AddressSanitizer) Limit(RLIMIT_AS, limits.AddressSpaceBytes);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(SetUpFailed);
    // Kernels without seccomp filters run the child with its limits only.
    InstallJailFilter();
    try {
        body(answerFd);
    } catch (...) {
        _exit(BodyThrew);
    }
    _exit(BodyReturned);
}

// Waits for `child` until `deadline`; true when it ended (its status in `status`).
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    const posix::UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            // Not ours to wait for (SIGCHLD ignored): taken as a failure.
            status = SetUpFailed << 8;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pidfd) {
            pollfd wait{pidfd.Get(), POLLIN, 0};
            poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        } else {
            // Kernels before 5.3 give no descriptor to wait on.
            usleep(std::min<long long>(left.count() * 1000, 2000));
        }
    }
    return true;
}

}  // namespace

bool JailBoundsAddressSpace() { return !AddressSanitizer; }

bool InsideJail() { return insideJail; }

JailOutcome RunInJail(const std::function<void(int)>& body, const std::vector<int>& keep,
                      const JailLimits& limits) {
    JailOutcome outcome;
    MemoryFile answer("kova-answer");
    const pid_t parent = getpid();
    const auto deadline = std::chrono::steady_clock::now() + limits.Deadline;
    const pid_t child = fork();
    if (child < 0) return outcome;
    if (child == 0) RunChild(body, answer.Fd(), parent, keep, limits);

    int status = 0;
    if (!WaitUntil(child, deadline, status)) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.End = JailOutcome::OutOfTime;
        return outcome;
    }
    if (WIFSIGNALED(status)) {
        outcome.Signal = WTERMSIG(status);
        outcome.End = outcome.Signal == SIGXCPU || outcome.Signal == SIGXFSZ
                          ? JailOutcome::OutOfLimits
                          : JailOutcome::Crashed;
        return outcome;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != BodyReturned) return outcome;
    if (!answer.ReadAll(outcome.Answer, limits.AnswerBytes)) {
        outcome.Answer.clear();
        outcome.End = JailOutcome::OutOfLimits;
        return outcome;
    }
    outcome.End = JailOutcome::Answered;
    return outcome;
}

}  // namespace tools

// Temporary files inside the jail are memory files. libdsk unpacks squeezed
// archives and TeleDisk's advanced compression into a file made with mkstemp, written and read
// again by the name that call leaves in the template, and removed by name at the end. Inside the
// jail it gets a memory file instead: the name opens it again ("/proc/self/fd/N", no longer than
// the template, which the jail's TMPDIR makes long), and the descriptor libdsk closes is a second
// one, so the file lives until the child ends. Elsewhere this is the C library's own mkstemp.
extern "C" int mkstemp(char* name) {
    if (!tools::InsideJail()) return mkostemp(name, 0);
    const int held = memfd_create("kova-unpacked", 0);
    if (held < 0) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(held);
    if (path.size() > std::strlen(name)) {
        close(held);
        errno = EINVAL;
        return -1;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return dup(held);
}

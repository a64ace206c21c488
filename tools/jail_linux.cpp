#include "tools/jail.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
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

#include "tools/memory_file.h"

namespace tools {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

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

// The system calls a parse from memory files needs; everything else ends the
// child (SIGSYS). Opens for writing or creating, and the calls that change
// files by name, fail with EACCES instead: libdsk tries "r+b" first and reads
// read-only when it is refused, and removes its temporary files by name.
bool InstallSystemCallFilter() {
    constexpr uint32_t Allow = SECCOMP_RET_ALLOW;
    constexpr uint32_t Kill = SECCOMP_RET_KILL_PROCESS;
    constexpr uint32_t Refuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    constexpr uint32_t NoTerminal = SECCOMP_RET_ERRNO | (ENOTTY & SECCOMP_RET_DATA);
    constexpr uint32_t WriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;

    const int allowed[] = {
        SYS_read,         SYS_readv,          SYS_pread64,
        SYS_write,        SYS_writev,         SYS_pwrite64,
        SYS_lseek,        SYS_close,          SYS_fstat,
        SYS_stat,         SYS_lstat,          SYS_newfstatat,
        SYS_statx,        SYS_mmap,           SYS_munmap,
        SYS_mremap,       SYS_mprotect,       SYS_brk,
        SYS_madvise,      SYS_exit,           SYS_exit_group,
        SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_rt_sigaction,
        SYS_sigaltstack,  SYS_memfd_create,   SYS_dup,
        SYS_dup3,         SYS_fcntl,          SYS_ftruncate,
        SYS_getpid,       SYS_gettid,         SYS_clock_gettime,
        SYS_gettimeofday, SYS_getuid,         SYS_geteuid,
        SYS_getgid,       SYS_getegid,        SYS_time,
        SYS_futex,        SYS_getrandom,      SYS_sched_yield,
        SYS_fadvise64,
    };
    const int refused[] = {SYS_unlink, SYS_unlinkat, SYS_rename, SYS_renameat, SYS_renameat2,
                           SYS_truncate, SYS_chmod, SYS_fchmodat, SYS_utime, SYS_utimes,
                           SYS_utimensat, SYS_mkdir, SYS_mkdirat, SYS_creat,
                           // the C library asks the name service for users
                           SYS_socket, SYS_connect};

    std::vector<sock_filter> program;
    const auto add = [&](sock_filter f) { program.push_back(f); };
    const auto nr = offsetof(seccomp_data, nr);
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    add(BPF_STMT(BPF_RET | BPF_K, Kill));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr));
    // The x32 calls share the architecture word and set bit 30.
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, Kill));
    for (const int call : allowed) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, Allow));
    }
    for (const int call : refused) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, Refuse));
    }
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, NoTerminal));
    // open(path, flags) and openat(dir, path, flags): for reading only.
    const auto openFlags = [&](int call, uint32_t argument) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 4));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                     static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument)));
        add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, WriteFlags, 0, 1));
        add(BPF_STMT(BPF_RET | BPF_K, Refuse));
        add(BPF_STMT(BPF_RET | BPF_K, Allow));
    };
    openFlags(SYS_open, 1);
    openFlags(SYS_openat, 2);
    add(BPF_STMT(BPF_RET | BPF_K, Kill));

    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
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
    Limit(RLIMIT_NOFILE, 64);
    if (!AddressSanitizer) Limit(RLIMIT_AS, limits.AddressSpaceBytes);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(SetUpFailed);
    // Kernels without seccomp filters run the child with its limits only.
    InstallSystemCallFilter();
    try {
        body(answerFd);
    } catch (...) {
        _exit(BodyThrew);
    }
    _exit(BodyReturned);
}

// Waits for `child` until `deadline`; true when it ended (its status in `status`).
bool WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (pidfd >= 0) close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd wait{pidfd, POLLIN, 0};
            poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        } else {
            // Kernels before 5.3 give no descriptor to wait on.
            usleep(std::min<long long>(left.count() * 1000, 2000));
        }
    }
    if (pidfd >= 0) close(pidfd);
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
    std::fflush(nullptr);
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

// The jail's system-call filter for x86-64 Linux.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/images/jail_filter.h"

namespace tools {
namespace {

constexpr uint32_t Allow = SECCOMP_RET_ALLOW;
constexpr uint32_t Kill = SECCOMP_RET_KILL_PROCESS;
constexpr uint32_t Refuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
constexpr uint32_t NoTerminal = SECCOMP_RET_ERRNO | (ENOTTY & SECCOMP_RET_DATA);
// O_TMPFILE needs O_WRONLY or O_RDWR, so it is refused with them.
constexpr uint32_t WriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// The system calls a parse from memory files needs.
constexpr int AllowedCalls[] = {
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
// The calls that change files by name, refused with EACCES.
constexpr int RefusedCalls[] = {SYS_unlink, SYS_unlinkat, SYS_rename, SYS_renameat, SYS_renameat2,
                                SYS_truncate, SYS_chmod, SYS_fchmodat, SYS_utime, SYS_utimes,
                                SYS_utimensat, SYS_mkdir, SYS_mkdirat, SYS_creat,
                                // the C library asks the name service for users
                                SYS_socket, SYS_connect};

class FilterProgram {
public:
    // Anything but an x86-64 call (an x32 one shares the architecture word and
    // sets bit 30 of the number) ends the child; the call's number is loaded.
    void OnlyX86_64() {
        Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
        Add(BPF_STMT(BPF_RET | BPF_K, Kill));
        LoadCallNumber();
        Add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
        Add(BPF_STMT(BPF_RET | BPF_K, Kill));
    }
    void Answer(int call, uint32_t answer) {
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        Add(BPF_STMT(BPF_RET | BPF_K, answer));
    }
    // The call, whose flags are its argument `argument`, for reading only.
    void ReadOnly(int call, uint32_t argument) {
        Add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 4));
        Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                     static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument)));
        Add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, WriteFlags, 0, 1));
        Add(BPF_STMT(BPF_RET | BPF_K, Refuse));
        Add(BPF_STMT(BPF_RET | BPF_K, Allow));
    }
    void Otherwise(uint32_t answer) { Add(BPF_STMT(BPF_RET | BPF_K, answer)); }
    bool Install() {
        const sock_fprog filter{static_cast<unsigned short>(program_.size()), program_.data()};
        return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    }

private:
    void LoadCallNumber() { Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))); }
    void Add(sock_filter f) { program_.push_back(f); }
    std::vector<sock_filter> program_;
};

}  // namespace

// The system calls a parse from memory files needs; everything else ends the
// child (SIGSYS). Opens for writing or creating, and the calls that change
// files by name, fail with EACCES instead: libdsk tries "r+b" first and reads
// read-only when it is refused, and removes its temporary files by name.
bool InstallJailFilter() {
    FilterProgram program;
    program.OnlyX86_64();
    for (const int call : AllowedCalls) program.Answer(call, Allow);
    for (const int call : RefusedCalls) program.Answer(call, Refuse);
    program.Answer(SYS_ioctl, NoTerminal);
    program.ReadOnly(SYS_open, 1);
    program.ReadOnly(SYS_openat, 2);
    program.Otherwise(Kill);
    return program.Install();
}

}  // namespace tools

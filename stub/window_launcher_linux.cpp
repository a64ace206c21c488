// Runs the window program from memory: unpacked into an anonymous memory
// file and executed from it (memfd_create + fexecve), so that nothing is
// written to disk and the stub itself stays a static program that loads no
// library. The program's report and its early standard error come back
// through pipes; until it reports that its window system is up, the stub can
// still run the text restorer instead.
#include <fcntl.h>
#include <libdeflate.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "encoding/byte_order.h"
#include "image/window_program.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"
#include "stub/runtime_folder.h"
#include "stub/window_launcher.h"
#include "stub/window_problem.h"
#include "stub/window_start.h"

// The packed window program (header and zlib data), put into the stub by window_program.S.
extern "C" const unsigned char kova_window_program[];

namespace stub {
namespace {

constexpr unsigned kMemfdExec = 0x0010;  // MFD_EXEC (Linux 6.3): the memory file may be run
// The program reports once its Qt application exists, which needs no font and no cache
// yet: a display that takes the connection and never answers is given up after this.
constexpr int kStartSeconds = 5;
constexpr auto kStartTimeout = std::chrono::seconds(kStartSeconds);
// Where the x86-64 ABI puts the dynamic loader that every dynamic program names.
constexpr char kLoader[] = "/lib64/ld-linux-x86-64.so.2";
constexpr std::size_t kMaxErrors = 16384;

using posix::UniqueFd;
using posix::WriteAll;

// Inflates the packed program into `out` (its `size` bytes); false with the reason in `why`.
bool Inflate(void* out, std::size_t size, std::string& why) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) {
        why = "not enough memory to unpack it";
        return false;
    }
    std::size_t unpacked = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor, kova_window_program + image::WindowProgramHeaderSize,
        encoding::GetU32(kova_window_program + image::WindowProgramPackedField), out, size,
        &unpacked);
    libdeflate_free_decompressor(decompressor);
    if (result == LIBDEFLATE_SUCCESS && unpacked == size) return true;
    why = "its packed copy in this file is damaged";
    return false;
}

// A memory file holding the unpacked program; none with the reason in `why`. The program is
// inflated straight into the memory file's pages, with libdeflate (about twice zlib's speed
// on it): unpacking it is a good part of the window restorer's start.
UniqueFd UnpackWindowProgram(std::string& why) {
    const uint32_t size = encoding::GetU32(kova_window_program + image::WindowProgramSizeField);
    UniqueFd fd(::memfd_create("kova-window", MFD_CLOEXEC | kMemfdExec));
    if (!fd && errno == EINVAL) fd.Reset(::memfd_create("kova-window", MFD_CLOEXEC));
    if (!fd) {
        why = std::string("no memory file: ") + std::strerror(errno);
        return fd;
    }
    // The pages are taken before they are written: a memory file that cannot grow says so
    // here, where a store into its mapping would end the stub with a bus error.
    const int room = ::posix_fallocate(fd.Get(), 0, size);
    void* pages = room != 0 ? MAP_FAILED
                            : ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                     MAP_SHARED | MAP_POPULATE, fd.Get(), 0);
    if (pages == MAP_FAILED) {
        why =
            std::string("cannot fill the memory file: ") + std::strerror(room != 0 ? room : errno);
        return {};
    }
    const bool unpacked = Inflate(pages, size, why);
    ::munmap(pages, size);
    if (unpacked) return fd;
    return {};
}

volatile sig_atomic_t programPid = 0;
volatile sig_atomic_t stopSignal = 0;

// A signal sent to the stub alone (kill) is passed on to the program; one from
// the terminal reaches the program by itself.
void PassOn(int signal, siginfo_t* info, void*) {
    stopSignal = signal;
    if (info->si_code <= 0 && programPid > 0) ::kill(programPid, signal);
}

void PassSignalsOn() {
    struct sigaction action {};
    action.sa_sigaction = PassOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

// In the child: becomes the window program, or reports why it cannot.
[[noreturn]] void ExecWindowProgram(int program, char** argv, int reportPipe, int errorsPipe,
                                    int savedStderr, WindowStart start,
                                    const std::string& runtimeFolder) {
    start.ReportFd = ::fcntl(reportPipe, F_DUPFD, 3);  // without close-on-exec
    start.StderrFd = ::fcntl(savedStderr, F_DUPFD, 3);
    ::dup2(errorsPipe, STDERR_FILENO);
    ::setenv(WindowStartVariable, FormatWindowStart(start).c_str(), 1);
    if (!runtimeFolder.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    ::fexecve(program, argv, environ);
    const int error = errno;
    std::string why = std::string(FailedReport);
    if (error == ENOENT) why += std::string("no dynamic loader (") + kLoader + ")";
    else if (error == EACCES || error == EPERM)
        why += std::string("memory files may not be run here (") + std::strerror(error) + ")";
    else why += std::strerror(error);
    why += "\n";
    WriteAll(start.ReportFd, why.data(), why.size());
    ::_exit(127);
}

int ExitCodeOf(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A pipe whose two ends close by themselves; false with errno when there is none.
bool OpenPipe(UniqueFd (&ends)[2], int flags) {
    int fds[2];
    if (::pipe2(fds, flags) != 0) return false;
    ends[0].Reset(fds[0]);
    ends[1].Reset(fds[1]);
    return true;
}

// Reads what is there; false at the end of the pipe.
bool ReadSome(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    if (into.size() < kMaxErrors) into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

bool CarriesWindowRestorer() { return true; }

WindowRun RunWindowRestorer(char** argv, uint32_t imageOffset, uint32_t baseOffset,
                            const std::string& programFile) {
    WindowRun run;
    WindowStart start;
    start.ImageOffset = imageOffset;
    start.PasswordBaseOffset = baseOffset;
    start.ProgramFile = programFile;
    UniqueFd program = UnpackWindowProgram(run.WhyNot);
    if (!program) return run;
    UniqueFd report[2], errors[2];
    if (!OpenPipe(report, O_CLOEXEC) || !OpenPipe(errors, O_CLOEXEC | O_NONBLOCK)) {
        run.WhyNot = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    UniqueFd savedStderr(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    // Removed when this function returns, after the program has ended.
    const RuntimeFolder runtimeFolder;
    PassSignalsOn();
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecWindowProgram(program.Get(), argv, report[1].Get(), errors[1].Get(), savedStderr.Get(),
                          start, runtimeFolder.Path());
    const int forkError = errno;
    // The program holds its own copies now.
    for (UniqueFd* fd : {&program, &report[1], &errors[1], &savedStderr}) fd->Reset();
    if (pid < 0) {
        run.WhyNot = std::string("cannot start a process: ") + std::strerror(forkError);
        return run;
    }
    programPid = pid;

    // Until the report: the program's words and its standard error.
    std::string said, early;
    bool reportOpen = true, errorsOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    bool timedOut = false;
    while (reportOpen && !run.Started) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = {{report[0].Get(), POLLIN, 0}, {errors[0].Get(), POLLIN, 0}};
        const int ready = ::poll(fds, errorsOpen ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (errorsOpen && fds[1].revents) errorsOpen = ReadSome(errors[0].Get(), early);
        if (fds[0].revents) {
            reportOpen = ReadSome(report[0].Get(), said);
            run.Started = said.find(StartedReport) != std::string::npos;
        }
    }
    if (errorsOpen) ReadSome(errors[0].Get(), early);
    report[0].Reset();
    errors[0].Reset();

    if (run.Started) {
        // What the program said before it took its standard error back.
        WriteAll(STDERR_FILENO, early.data(), early.size());
        run.ExitCode = ExitCodeOf(WaitFor(pid));
        return run;
    }
    if (timedOut) ::kill(pid, SIGKILL);
    const int status = WaitFor(pid);
    programPid = 0;
    if (stopSignal != 0 ||
        (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM ||
                                 WTERMSIG(status) == SIGHUP))) {
        // Stopped before its window came up: the user wants no restore at all.
        run.Started = true;
        run.ExitCode = stopSignal != 0 ? 128 + stopSignal : ExitCodeOf(status);
        return run;
    }
    run.WhyNot = timedOut ? "it did not start within " + std::to_string(kStartSeconds) + " seconds"
                          : WhyWindowDidNotStart(said, early, status);
    return run;
}

}  // namespace stub

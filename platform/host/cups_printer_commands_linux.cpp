// CUPS through its client commands (lpstat, lp; package cups-client), for the statically
// linked text restorer: it may load no library, so it cannot use libcups, but it may run
// the programs every machine with CUPS has. A machine without them has no CUPS printer.
#include "platform/host/cups_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/cp850.h"
#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"
#include "posix/read_all.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

extern char** environ;

namespace host {
namespace {

constexpr std::uint8_t kNoPrinter = kPrinterIoError | kPrinterTimeout;

// The environment with the C locale, so that lpstat answers in the words parsed here.
std::vector<char*> CommandEnvironment() {
    static std::vector<std::string> kept;
    kept.clear();
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("LC_ALL=") && !entry.starts_with("LANG=") &&
            !entry.starts_with("LANGUAGE="))
            kept.emplace_back(entry);
    }
    kept.emplace_back("LC_ALL=C");
    std::vector<char*> env;
    for (std::string& entry : kept) env.push_back(entry.data());
    env.push_back(nullptr);
    return env;
}

// Runs a command with `input` (a descriptor, or -1 for nothing) on its standard input; its
// exit code, and its standard output in `output` when asked for. -1 when it cannot run.
int RunCommand(std::vector<std::string> args, int input, std::string* output) {
    int out[2] = {-1, -1};
    if (output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env = CommandEnvironment();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(out[1]);
        const posix::UniqueFd answer(out[0]);
        char buffer[4096];
        ssize_t n;
        while ((n = posix::ReadSome(answer.Get(), buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<std::size_t>(n));
    }
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The queue's name: the one given, or CUPS' default destination for "".
std::optional<std::string> QueueName(const std::string& queue) {
    if (!queue.empty()) return queue;
    std::string answer;
    if (RunCommand({"lpstat", "-d"}, -1, &answer) != 0) return std::nullopt;
    constexpr std::string_view kDefault = "system default destination: ";
    const auto at = answer.find(kDefault);
    if (at == std::string::npos) return std::nullopt;
    std::string name = answer.substr(at + kDefault.size());
    name.resize(name.find_first_of("\r\n") == std::string::npos ? name.size()
                                                                : name.find_first_of("\r\n"));
    if (name.empty()) return std::nullopt;
    return name;
}

// The queue exists and takes jobs ("QUEUE accepting requests since ...").
bool Accepting(const std::string& name) {
    std::string answer;
    if (RunCommand({"lpstat", "-a", name}, -1, &answer) != 0) return false;
    return answer.starts_with(name + " accepting requests");
}

// The job's text is kept until Finish hands it to lp in one piece.
class CommandJob final : public PrinterJob {
public:
    CommandJob(std::string queue, std::string title)
        : queue_(std::move(queue)), title_(std::move(title)) {}
    ~CommandJob() override {
        if (!finished_) Finish();
    }

    int Write(const std::uint8_t* bytes, std::size_t length) override {
        text_ += cp850::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
        return 0;
    }

    int Finish() override {
        if (finished_) return ok_ ? 0 : EIO;
        finished_ = true;
        const posix::UniqueFd text(::memfd_create("kova-print", MFD_CLOEXEC));
        ok_ = text && posix::WriteAll(text.Get(), text_.data(), text_.size()) &&
              ::lseek(text.Get(), 0, SEEK_SET) == 0 &&
              RunCommand({"lp", "-s", "-d", queue_, "-t", title_}, text.Get(), nullptr) == 0;
        return ok_ ? 0 : EIO;
    }

private:
    std::string queue_;
    std::string title_;
    std::string text_;
    bool finished_ = false;
    bool ok_ = false;
};

}  // namespace

bool CupsHasDefaultDestination() { return QueueName("").has_value(); }

std::uint8_t CupsPrinterStatus(const std::string& queue) {
    const auto name = QueueName(queue);
    return name && Accepting(*name) ? kPrinterReady : kNoPrinter;
}

OpenedPrinterJob OpenCupsJob(const std::string& queue, const std::string& title) {
    const auto name = QueueName(queue);
    if (!name || !Accepting(*name)) return {nullptr, ENXIO};
    return {std::make_unique<CommandJob>(*name, title), 0};
}

}  // namespace host

#include "platform/host/parallel_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/environment.h"

namespace host {

std::optional<int> PrinterPortNumber(std::string_view name) {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "prn") return 1;
    if (lower.size() == 4 && lower.starts_with("lpt") && lower[3] >= '1' && lower[3] <= '3') {
        return lower[3] - '0';
    }
    return std::nullopt;
}

PrinterPort PortFor(int port, const Environment& env) {
    if (const auto path = env("KOVA_LPT" + std::to_string(port))) return {*path, true};
    return {"/dev/lp" + std::to_string(port - 1), false};
}

std::uint8_t BiosPrinterStatus(std::uint8_t lpStatus) {
    return static_cast<std::uint8_t>((lpStatus & 0xF8) ^ (LP_PACK | LP_PERRORP));
}

namespace {
constexpr std::uint8_t kNoPrinter = kPrinterIoError | kPrinterTimeout;

bool IsFile(const PrinterPort& port) {
    struct stat st {};
    if (::stat(port.path.c_str(), &st) != 0) return port.mayCreate && errno == ENOENT;
    return S_ISREG(st.st_mode);
}
}  // namespace

std::uint8_t PrinterStatus(const PrinterPort& port) {
    if (IsFile(port)) return kPrinterReady;
    const int fd = ::open(port.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoPrinter;
    int status = 0;
    const bool asked = ::ioctl(fd, LPGETSTATUS, &status) == 0;
    ::close(fd);
    // A character device that is not a parallel port (a terminal, /dev/null) takes output.
    return asked ? BiosPrinterStatus(static_cast<std::uint8_t>(status)) : kPrinterReady;
}

int OpenPrinter(const PrinterPort& port) {
    if (IsFile(port)) {
        return ::open(port.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    return ::open(port.path.c_str(), O_WRONLY | O_CLOEXEC);
}

}  // namespace host

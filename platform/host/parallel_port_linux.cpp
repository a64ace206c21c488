/*
 * Decides what stands behind a printer port, reports its status and opens it for printing. PortFor
 * turns a port number into a PrinterPort, which the other functions take: a set cupsQueue comes
 * first, and otherwise the path is handled as a file or a device. IsFile makes that choice for
 * both status and opening, so the two follow the same rule. The path is examined anew on each
 * call.
 */
#include "platform/host/parallel_port.h"

#include "platform/host/cups_printer.h"
#include "platform/host/printer_job.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/environment.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace host {

std::optional<int> PrinterPortNumber(std::string_view name) {
    // Just one colon is removed: "LPT1:" gives 1, but "LPT1::" gives nothing.
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "prn") return 1;
    // The length test comes first, so lower[3] exists and a longer name such as "lpt10" is
    // rejected.
    if (lower.size() == 4 && lower.starts_with("lpt") && lower[3] >= '1' && lower[3] <= '3') {
        return lower[3] - '0';
    }
    return std::nullopt;
}

PrinterPort PortFor(int port, const Environment& env) {
    if (const auto value = env("KOVA_LPT" + std::to_string(port))) {
        constexpr std::string_view kCups = "cups:";
        // For "cups:office" the queue is "office". For "cups:" it is an empty string, which is
        // still a set optional and so still means CUPS.
        if (value->starts_with(kCups)) return {*value, false, value->substr(kCups.size())};
        // A name under /dev is a device: when it is missing the printer is
        // not ready, and no file is made in /dev.
        return {*value, !value->starts_with("/dev/")};
    }
    PrinterPort device{"/dev/lp" + std::to_string(port - 1), false};
    struct stat st {};
    // CUPS is asked only when the device is missing, so a machine with a real port does not load
    // the library here.
    if (::stat(device.path.c_str(), &st) != 0 && CupsHasDefaultDestination())
        return {"cups:", false, std::string()};
    return device;
}

std::uint8_t BiosPrinterStatus(std::uint8_t lpStatus) {
    // Keeps the five status bits and flips the two active-low ones: DFh & F8h = D8h, and D8h ^ 48h
    // = 90h, which equals kPrinterReady.
    return static_cast<std::uint8_t>((lpStatus & 0xF8) ^ (LP_PACK | LP_PERRORP));
}

namespace {
constexpr std::uint8_t kNoPrinter = kPrinterIoError | kPrinterTimeout;

bool IsFile(const PrinterPort& port) {
    struct stat st {};
    // A missing path counts as a file only if it may be created. Other stat errors, such as a
    // denied directory, do not, and the open that follows then reports the reason.
    if (::stat(port.path.c_str(), &st) != 0) return port.mayCreate && errno == ENOENT;
    return S_ISREG(st.st_mode);
}
}  // namespace

std::uint8_t PrinterStatus(const PrinterPort& port) {
    if (port.cupsQueue) return CupsPrinterStatus(*port.cupsQueue);
    if (IsFile(port)) return kPrinterReady;
    // O_NONBLOCK keeps a status query from hanging in open: a FIFO without a reader fails at once
    // and is reported as no printer.
    const posix::UniqueFd fd(::open(port.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return kNoPrinter;
    int status = 0;
    const bool asked = ::ioctl(fd.Get(), LPGETSTATUS, &status) == 0;
    // A character device that is not a parallel port (a terminal, /dev/null) takes output.
    return asked ? BiosPrinterStatus(static_cast<std::uint8_t>(status)) : kPrinterReady;
}

int OpenPrinter(const PrinterPort& port) {
    if (port.cupsQueue) {
        errno = EINVAL;
        return -1;
    }
    if (IsFile(port)) {
        return ::open(port.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    // Without O_CREAT a missing device fails with ENOENT instead of leaving an ordinary file in
    // its place.
    return ::open(port.path.c_str(), O_WRONLY | O_CLOEXEC);
}

namespace {

class DescriptorJob final : public PrinterJob {
public:
    explicit DescriptorJob(int fd) : fd_(fd) {}
    ~DescriptorJob() override { Finish(); }
    int Write(const std::uint8_t* bytes, std::size_t length) override {
        const posix::IoCount written = posix::WriteCounted(fd_.Get(), bytes, length);
        if (written.bytes == length) return 0;
        // A short write that carries no error code still has to be reported as a failure, so it
        // becomes EIO.
        return written.error != 0 ? written.error : EIO;
    }
    int Finish() override { return fd_.Close(); }

private:
    posix::UniqueFd fd_;
};

}  // namespace

OpenedPrinterJob OpenPrinterJob(const PrinterPort& port, const std::string& title) {
    if (port.cupsQueue) return OpenCupsJob(*port.cupsQueue, title.empty() ? "kova" : title);
    const int fd = OpenPrinter(port);
    if (fd < 0) return {nullptr, errno};
    return {std::make_unique<DescriptorJob>(fd), 0};
}

}  // namespace host

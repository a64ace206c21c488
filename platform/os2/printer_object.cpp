// Printer ports lpt1 to lpt3 through the host's parallel ports.
#include <cerrno>
#include <unistd.h>

#include <string>

#include "platform/host/environment.h"
#include "platform/host/parallel_port.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/open_object.h"
#include "platform/os2/sharing.h"

namespace os2::detail {
namespace {

class PrinterObject : public OpenObject {
public:
    PrinterObject(int fd, USHORT access, ShareHold share)
        : fd_(fd), access_(access), share_(std::move(share)) {}
    ~PrinterObject() override { Close(); }

    USHORT Write(const void* buffer, USHORT count, USHORT& actual) override {
        actual = 0;
        if (access_ == OPEN_ACCESS_READONLY) return ERROR_ACCESS_DENIED;
        const char* p = static_cast<const char*>(buffer);
        while (actual < count) {
            ssize_t n = ::write(fd_, p + actual, count - actual);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
            actual = static_cast<USHORT>(actual + n);
        }
        return NO_ERROR;
    }

    USHORT Close() override {
        if (fd_ < 0) return NO_ERROR;
        int rc = ::close(fd_);
        fd_ = -1;
        share_.reset();
        return rc == 0 ? NO_ERROR : ERROR_WRITE_FAULT;
    }

private:
    int fd_;
    USHORT access_;
    ShareHold share_;
};

}  // namespace

USHORT OpenPrinter(int port, USHORT openMode, USHORT& action, std::shared_ptr<OpenObject>& object) {
    USHORT access = openMode & 0x7;
    if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_ACCESS;
    if (!ValidShareMode(openMode)) return ERROR_INVALID_PARAMETER;
    ShareHold share = AcquireShare("lpt:" + std::to_string(port), openMode);
    if (!share) return ERROR_SHARING_VIOLATION;
    int fd = host::OpenPrinter(host::PortFor(port, host::ProcessEnvironment()));
    if (fd < 0) {
        switch (errno) {
            case EACCES:
            case EPERM: return ERROR_ACCESS_DENIED;
            case EBUSY: return ERROR_SHARING_VIOLATION;
            default: return ERROR_OPEN_FAILED;
        }
    }
    action = FILE_EXISTED;
    object = std::make_shared<PrinterObject>(fd, access, std::move(share));
    return NO_ERROR;
}

}  // namespace os2::detail

// Printer ports lpt1 to lpt3 through the host's parallel ports.
#include <cerrno>

#include <string>

#include "platform/host/environment.h"
#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/open_object.h"
#include "platform/os2/print_job.h"
#include "platform/os2/sharing.h"

namespace os2 {
namespace {

// Read by OpenJob on the thread that opens the printer, so the title must be set on that same
// thread before DosOpen.
thread_local std::string PrintJobTitle;

}  // namespace

void SetPrintJobTitle(const char* title) { PrintJobTitle = title ? title : ""; }

}  // namespace os2

namespace os2::detail {
namespace {

// Owns one print job and its sharing entry from open to close. A null job_ marks the object as
// closed: Write then answers ERROR_INVALID_HANDLE and a further Close does nothing.
class PrinterObject : public OpenObject {
public:
    PrinterObject(std::unique_ptr<host::PrinterJob> job, USHORT access, ShareHold share)
        : job_(std::move(job)), access_(access), share_(std::move(share)) {}
    // Finishes the job of an object dropped without a DosClose; after a regular close this finds
    // no job and returns.
    ~PrinterObject() override { Close(); }

    USHORT Write(const void* buffer, USHORT count, USHORT& actual) override {
        actual = 0;
        if (access_ == OPEN_ACCESS_READONLY) return ERROR_ACCESS_DENIED;
        if (!job_) return ERROR_INVALID_HANDLE;
        // No partial count is reported: actual is the full count on success and 0 on failure.
        if (const int error = job_->Write(static_cast<const std::uint8_t*>(buffer), count))
            return error == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
        actual = count;
        return NO_ERROR;
    }

    USHORT Close() override {
        if (!job_) return NO_ERROR;
        // The result must be taken before the job is destroyed, and the share goes last, so that
        // no conflicting open gets in while the job still exists.
        const bool taken = job_->Finish() == 0;
        job_.reset();
        share_.reset();
        return taken ? NO_ERROR : ERROR_WRITE_FAULT;
    }

private:
    std::unique_ptr<host::PrinterJob> job_;
    USHORT access_;
    ShareHold share_;
};

}  // namespace

namespace {

// Checks the mode, then takes the share, then opens the job, so a conflicting open never reaches
// the host. If the job fails to open, the local share is released on return.
USHORT OpenJob(const host::PrinterPort& target, const std::string& shareName, USHORT openMode,
               USHORT& action, std::shared_ptr<OpenObject>& object) {
    USHORT access = openMode & 0x7;
    if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_ACCESS;
    if (!ValidShareMode(openMode)) return ERROR_INVALID_PARAMETER;
    ShareHold share = AcquireShare(shareName, openMode);
    if (!share) return ERROR_SHARING_VIOLATION;
    host::OpenedPrinterJob opened = host::OpenPrinterJob(target, PrintJobTitle);
    if (!opened.job) {
        switch (opened.error) {
            case EACCES:
            case EPERM:
                return ERROR_ACCESS_DENIED;
            case EBUSY:
                return ERROR_SHARING_VIOLATION;
            default:
                return ERROR_OPEN_FAILED;
        }
    }
    action = FILE_EXISTED;
    object = std::make_shared<PrinterObject>(std::move(opened.job), access, std::move(share));
    return NO_ERROR;
}

}  // namespace

USHORT OpenPrinter(int port, USHORT openMode, USHORT& action, std::shared_ptr<OpenObject>& object) {
    // Opens of one port number conflict through a common key, "lpt:1" for port 1, whatever the
    // port leads to on the host.
    return OpenJob(host::PortFor(port, host::ProcessEnvironment()), "lpt:" + std::to_string(port),
                   openMode, action, object);
}

USHORT OpenCupsPrinter(const std::string& queue, USHORT openMode, USHORT& action,
                       std::shared_ptr<OpenObject>& object) {
    return OpenJob(host::PrinterPort{"cups:" + queue, false, queue}, "cups:" + queue, openMode,
                   action, object);
}

}  // namespace os2::detail

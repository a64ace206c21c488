// One print job on a parallel port's printer: the bytes go to a file, a device or a CUPS
// queue, and the job ends with Finish.
#pragma once

#include "platform/host/parallel_port.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class PrinterJob {
public:
    virtual ~PrinterJob() = default;
    // 0 when every byte was taken, else why not as an errno value (ENOSPC: the file's disk
    // is full; EIO: CUPS did not take them).
    virtual int Write(const std::uint8_t* bytes, std::size_t length) = 0;
    // Ends the job: 0 when the printer or CUPS took it, else why not as an errno value.
    // Called once; the destructor finishes a job that was not finished.
    virtual int Finish() = 0;
};

// A job started, or why none was, as an errno value.
struct OpenedPrinterJob {
    std::unique_ptr<PrinterJob> job;
    int error = 0;
};

// Starts a job on the port's printer. A CUPS queue that does not exist, does not accept jobs
// or refuses the job gives no job and ENXIO, so that the caller treats it as a printer that
// is not ready. A file or device that cannot be opened gives the errno of its open.
// `title` names the job in a print queue (a file or device has no use for it). Give every
// job a title of its own: some queues name their output after it (cups-pdf writes
// TITLE.pdf), so jobs of one title replace each other there. "" is "kova".
OpenedPrinterJob OpenPrinterJob(const PrinterPort& port, const std::string& title);

}  // namespace host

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
    // False when the bytes could not all be taken (errno says why).
    virtual bool Write(const std::uint8_t* bytes, std::size_t length) = 0;
    // Ends the job; false when the printer or CUPS did not take it. Called once; the
    // destructor finishes a job that was not finished.
    virtual bool Finish() = 0;
};

// Starts a job on the port's printer. A CUPS queue that does not exist, does not accept jobs
// or refuses the job gives nothing, with errno ENXIO, so that the caller treats it as a
// printer that is not ready. A file or device that cannot be opened gives nothing with the
// errno of its open.
// `title` names the job in a print queue (a file or device has no use for it). Give every
// job a title of its own: some queues name their output after it (cups-pdf writes
// TITLE.pdf), so jobs of one title replace each other there. "" is "kova".
std::unique_ptr<PrinterJob> OpenPrinterJob(const PrinterPort& port, const std::string& title);

}  // namespace host

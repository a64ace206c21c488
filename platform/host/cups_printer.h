// Printing to CUPS through libcups: the texts, in code page 850, are sent as UTF-8 plain text.
// A build without libcups answers every queue as a printer that is not there.
#pragma once

#include "platform/host/printer_job.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// True when CUPS has a default destination.
bool CupsHasDefaultDestination();
// The BIOS status of a queue ("" = the default destination): ready when it exists and
// accepts jobs, else I/O error and time-out.
std::uint8_t CupsPrinterStatus(const std::string& queue);
// Creates a job on the queue ("" = the default destination) under this title (not empty);
// see OpenPrinterJob.
OpenedPrinterJob OpenCupsJob(const std::string& queue, const std::string& title);

}  // namespace host

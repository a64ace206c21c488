// A build without libcups: no CUPS destination exists.
#include "platform/host/cups_printer.h"

#include <cerrno>

namespace host {

bool CupsHasDefaultDestination() { return false; }

std::uint8_t CupsPrinterStatus(const std::string&) { return kPrinterIoError | kPrinterTimeout; }

OpenedPrinterJob OpenCupsJob(const std::string&, const std::string&) { return {nullptr, ENXIO}; }

}  // namespace host

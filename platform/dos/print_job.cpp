/*
 * Keeps the print job title on the active machine; null counts as "".
 */
#include "platform/dos/print_job.h"

#include "platform/dos/machine.h"

namespace dos {

void SetPrintJobTitle(const char* title) { ActiveMachine().PrintJobTitle = title ? title : ""; }

}  // namespace dos

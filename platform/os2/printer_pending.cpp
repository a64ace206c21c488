/*
 * Answers ERROR_NOT_SUPPORTED to printer opens and to beeps, ignoring their arguments.
 */
#include "platform/os2/doscalls.h"
#include "platform/os2/open_object.h"
namespace os2::detail {
USHORT OpenPrinter(int, USHORT, USHORT&, std::shared_ptr<OpenObject>&) { return ERROR_NOT_SUPPORTED; }
}
USHORT DosBeep(USHORT, USHORT) { return ERROR_NOT_SUPPORTED; }

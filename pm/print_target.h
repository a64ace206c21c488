// The print target when the command line names none: the default printer's
// port from the user profile, or a file the user names in the file name
// dialog when that port is "FILE".
#pragma once

#include <cstdint>

namespace os2 {

// 0 to go on with the name in `buffer`, 1 to print nothing. Installed as the
// printing's FindTarget (print/print_request.h) at start-up.
uint16_t FindPrintTarget(char* buffer, uint16_t capacity);

}  // namespace os2

// Processor families without a system-call filter for the jail: the child
// runs with its limits only.
#include "tools/images/jail_filter.h"

namespace tools {

bool InstallJailFilter() { return false; }

}  // namespace tools

// The system-call filter of the jail's child (tools/jail.h), one per
// processor family.
#pragma once

namespace tools {

// Installs the filter in this process for good; false where the kernel or
// the processor family has none (the child then runs with its limits only).
bool InstallJailFilter();

}  // namespace tools

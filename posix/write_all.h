// Writing a whole buffer to a descriptor, through short writes and signals.
#pragma once

#include <cstddef>

namespace posix {

// Writes every byte to `fd`, again after a write a signal cut short; false on
// an error (errno tells which).
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace posix

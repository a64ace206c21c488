// Writing a whole buffer to a descriptor, through short writes and signals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "posix/io_count.h"

namespace posix {

// Writes every byte to `fd`, again after a write a signal cut short; false on an error (errno
// tells which).
bool WriteAll(int fd, const void* data, std::size_t size);

// The same, telling how far it got: for callers that keep what was written before a full
// disk stopped it.
IoCount WriteCounted(int fd, const void* data, std::size_t size);

// Writes every byte at `offset`, leaving the file position alone; false on an error (errno
// tells which).
bool PwriteAll(int fd, const void* data, std::size_t size, std::uint64_t offset);

}  // namespace posix

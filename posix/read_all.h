// Reading through short reads and signals.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "posix/io_count.h"

namespace posix {

// One read, again after a read a signal cut short: the bytes read, 0 at the end of the file,
// -1 on an error (errno tells which).
ssize_t ReadSome(int fd, void* data, std::size_t size);

// Reads until `size` bytes are in or the file ends.
IoCount ReadAll(int fd, void* data, std::size_t size);

// The same at `offset`, leaving the file position alone.
IoCount PreadAll(int fd, void* data, std::size_t size, std::uint64_t offset);

}  // namespace posix

// How far a transfer of many bytes got.
#pragma once

#include <cstddef>

namespace posix {

struct IoCount {
    std::size_t bytes = 0;  // the bytes moved
    int error = 0;          // the errno that stopped it early; 0 when none did
};

}  // namespace posix

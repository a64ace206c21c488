// The console's handles inside the DOS layer: reads of handle 0 take a typed
// line, writes of handles 0 to 2 go to the screen.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos/machine.h"

namespace dos {

uint16_t ConsoleRead(Machine& m, std::span<uint8_t> buffer, uint16_t& got);
uint16_t ConsoleWrite(Machine& m, uint16_t handle, std::span<const uint8_t> data,
                      uint16_t& written);

}  // namespace dos

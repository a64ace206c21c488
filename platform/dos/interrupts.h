// The software interrupts and I/O ports a DOS program reaches: it loads the
// registers, calls, and reads the results and the carry flag back.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

namespace dos {

// DOS services. Functions 08h, 0Bh, 2Ah, 2Ch, 30h, 3306h, 3Ch, 3Dh, 3Eh,
// 3Fh, 40h, 42h, 4408h, 440Dh (category 08h), 440Eh and 59h; any other
// function answers error 1 (invalid function) with the carry set.
void Int21h(Registers& r);

// BIOS printer service; AH = 02h (status of port DX) only.
void Int17h(Registers& r);

// The timer and speaker ports 42h, 43h and 61h.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

}  // namespace dos

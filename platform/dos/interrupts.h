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

// Interrupt 23h, the program's break handler, as function 25h would set it:
// the platform calls it at Ctrl-C, at the end of the keyboard input (a read
// no answer can follow) and when a stop signal (interrupt, termination,
// hang-up: `signal` is its number) reaches the process; stop signals are
// noticed at the next service call or key read. A handler that returns lets
// the default follow: the program ends as at Ctrl-C.
enum class BreakReason { CtrlC, InputEnded, Signal };
using BreakHandler = void (*)(BreakReason reason, int signal);
void SetBreakHandler(BreakHandler handler);

// BIOS printer service; AH = 02h (status of port DX) only.
void Int17h(Registers& r);

// The timer and speaker ports 42h, 43h and 61h.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

}  // namespace dos

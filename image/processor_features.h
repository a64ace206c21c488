// What the processor offers, as the C library found out when the program
// started: asking the processor again costs a trap into the hypervisor on a
// virtual machine, at every start.
#pragma once

extern "C" {
// PCLMULQDQ and SSSE3: carry-less multiplication on 128-bit registers.
int KovaHasCarrylessMultiply(void);
// VPCLMULQDQ with AVX-512 F and BW: the same on 512-bit registers.
int KovaHasWideCarrylessMultiply(void);
}

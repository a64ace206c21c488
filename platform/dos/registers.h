// The processor registers a DOS or BIOS service call takes and gives back.
// Pointer arguments (DS:DX, the buffer of a track request) are far addresses
// into the lent-buffer memory of far_memory.h.
#pragma once

#include <cstdint>

namespace dos {

struct Registers {
    uint16_t AX = 0;
    uint16_t BX = 0;
    uint16_t CX = 0;
    uint16_t DX = 0;
    uint16_t SI = 0;
    uint16_t DI = 0;
    uint16_t DS = 0;
    uint16_t ES = 0;
    bool Carry = false;

    uint8_t AL() const { return static_cast<uint8_t>(AX); }
    uint8_t AH() const { return static_cast<uint8_t>(AX >> 8); }
    uint8_t BL() const { return static_cast<uint8_t>(BX); }
    uint8_t BH() const { return static_cast<uint8_t>(BX >> 8); }
    uint8_t CL() const { return static_cast<uint8_t>(CX); }
    uint8_t CH() const { return static_cast<uint8_t>(CX >> 8); }
    uint8_t DL() const { return static_cast<uint8_t>(DX); }
    uint8_t DH() const { return static_cast<uint8_t>(DX >> 8); }

    void SetAL(uint8_t v) { AX = static_cast<uint16_t>((AX & 0xFF00) | v); }
    void SetAH(uint8_t v) { AX = static_cast<uint16_t>((AX & 0x00FF) | (v << 8)); }
    void SetBL(uint8_t v) { BX = static_cast<uint16_t>((BX & 0xFF00) | v); }
    void SetBH(uint8_t v) { BX = static_cast<uint16_t>((BX & 0x00FF) | (v << 8)); }
    void SetCL(uint8_t v) { CX = static_cast<uint16_t>((CX & 0xFF00) | v); }
    void SetCH(uint8_t v) { CX = static_cast<uint16_t>((CX & 0x00FF) | (v << 8)); }
    void SetDL(uint8_t v) { DX = static_cast<uint16_t>((DX & 0xFF00) | v); }
    void SetDH(uint8_t v) { DX = static_cast<uint16_t>((DX & 0x00FF) | (v << 8)); }
};

inline uint16_t Word(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }

}  // namespace dos

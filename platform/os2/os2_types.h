// Basic types of the OS/2 1.x control program, as its callers spell them.
// Handles are 16-bit numbers; pointers are plain host pointers.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = USHORT;
using VOID = void;

using PBYTE = BYTE*;
using PCHAR = CHAR*;
using PCH = CHAR*;
using PSZ = CHAR*;
using PCSZ = const CHAR*;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PVOID = void*;

using HFILE = USHORT;   // file, device or drive handle; 0 is never handed out
using PHFILE = HFILE*;
using SEL = USHORT;     // segment selector
using PSEL = SEL*;
using TID = USHORT;     // thread id; the main thread is 1
using PTID = TID*;
using HSEM = void*;     // a RAM semaphore is the address of a ULONG

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr BYTE LOBYTE(USHORT w) { return static_cast<BYTE>(w & 0xFF); }
inline constexpr BYTE HIBYTE(USHORT w) { return static_cast<BYTE>(w >> 8); }

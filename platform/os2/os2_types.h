// Basic types of the OS/2 1.x control program, as its callers spell them.
// Handles of the control program are 16-bit numbers; pointers are host
// pointers. The types the window system's header shares with it are in
// base_types.h, so both headers go into one file.
#pragma once

#include <cstdint>

#include "platform/os2/base_types.h"

typedef std::uint8_t BYTE;
typedef BYTE* PBYTE;
typedef char* PCHAR;

typedef USHORT HFILE;  // file, device or drive handle; 0 is never handed out
typedef HFILE* PHFILE;
typedef USHORT SEL;  // segment selector
typedef SEL* PSEL;
typedef USHORT TID;  // thread id; the main thread is 1
typedef TID* PTID;
typedef void* HSEM;  // a RAM semaphore is the address of a ULONG

inline constexpr BYTE LOBYTE(USHORT w) { return static_cast<BYTE>(w & 0xFF); }
inline constexpr BYTE HIBYTE(USHORT w) { return static_cast<BYTE>(w >> 8); }

// Basic types of the OS/2 1.x control program, as its callers spell them.
// Handles of the control program are 16-bit numbers; pointers are host
// pointers. The typedefs that the window system's header also declares are
// declared identically here, so both headers go into one file.
#pragma once

#include <cstdint>

typedef std::uint8_t BYTE;
typedef std::uint8_t UCHAR;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint16_t BOOL;
typedef void VOID;

typedef BYTE* PBYTE;
typedef char* PCHAR;
typedef char* PCH;
typedef char* PSZ;
typedef const char* PCSZ;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef void* PVOID;

typedef USHORT HFILE;  // file, device or drive handle; 0 is never handed out
typedef HFILE* PHFILE;
typedef USHORT SEL;  // segment selector
typedef SEL* PSEL;
typedef USHORT TID;  // thread id; the main thread is 1
typedef TID* PTID;
typedef void* HSEM;  // a RAM semaphore is the address of a ULONG

inline constexpr BYTE LOBYTE(USHORT w) { return static_cast<BYTE>(w & 0xFF); }
inline constexpr BYTE HIBYTE(USHORT w) { return static_cast<BYTE>(w >> 8); }

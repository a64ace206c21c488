// The scalar types and their pointers that the OS/2 1.x control program and
// its window system both declare, written once for both: os2_types.h and
// win/pm_types.h add what is their own.
#pragma once

#include <cstdint>

typedef std::uint8_t UCHAR;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint16_t BOOL;
typedef void VOID;

typedef char* PSZ;
typedef char* PCH;
typedef const char* PCSZ;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef void* PVOID;

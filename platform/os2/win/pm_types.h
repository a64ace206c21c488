// Base types of the OS/2 1.x programming interface as the window system uses them.
//
// Widths follow OS/2 1.x: SHORT/USHORT 16 bits, LONG/ULONG 32 bits, handles 32-bit opaque
// numbers. MPARAM and MRESULT carry a pointer or two 16-bit words, so they are pointer-sized
// here. The types it shares with the control program's header are in base_types.h.
#pragma once

#include <cstdint>

#include "platform/os2/base_types.h"

typedef char CHAR;
typedef LONG* PLONG;

typedef std::uint32_t LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPS;
typedef LHANDLE HPOINTER;
typedef LHANDLE HINI;
typedef USHORT HMODULE;
typedef HWND* PHWND;

typedef void* MPARAM;
typedef void* MRESULT;
typedef MRESULT (*PFNWP)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

typedef LONG COLOR;

struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;

struct RECTL {
    LONG xLeft;    // inclusive
    LONG yBottom;  // inclusive
    LONG xRight;   // exclusive
    LONG yTop;     // exclusive
};
typedef RECTL* PRECTL;

// Position record of a window: flags, size, position of the lower left corner in the parent's
// coordinates (origin lower left), and two handles.
struct SWP {
    USHORT fs;
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    HWND hwndInsertBehind;
    HWND hwnd;
};
typedef SWP* PSWP;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr LHANDLE NULLHANDLE = 0;

// Packing and unpacking of message parameters.
inline MPARAM MPVOID() { return nullptr; }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND hwnd) { return reinterpret_cast<MPARAM>(std::uintptr_t{hwnd}); }
inline MPARAM MPFROMSHORT(USHORT s) { return reinterpret_cast<MPARAM>(std::uintptr_t{s}); }
inline MPARAM MPFROM2SHORT(USHORT s1, USHORT s2) {
    return reinterpret_cast<MPARAM>(std::uintptr_t{s1} | (std::uintptr_t{s2} << 16));
}
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(std::uintptr_t{l}); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) {
    return static_cast<HWND>(reinterpret_cast<std::uintptr_t>(mp));
}
inline USHORT SHORT1FROMMP(MPARAM mp) {
    return static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(mp) & 0xFFFF);
}
inline USHORT SHORT2FROMMP(MPARAM mp) {
    return static_cast<USHORT>((reinterpret_cast<std::uintptr_t>(mp) >> 16) & 0xFFFF);
}
inline ULONG LONGFROMMP(MPARAM mp) {
    return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp));
}

inline MRESULT MRFROMSHORT(USHORT s) { return reinterpret_cast<MRESULT>(std::uintptr_t{s}); }
inline MRESULT MRFROM2SHORT(USHORT s1, USHORT s2) {
    return reinterpret_cast<MRESULT>(std::uintptr_t{s1} | (std::uintptr_t{s2} << 16));
}
inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(std::uintptr_t{l}); }
inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline USHORT SHORT1FROMMR(MRESULT mr) {
    return static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(mr) & 0xFFFF);
}
inline USHORT SHORT2FROMMR(MRESULT mr) {
    return static_cast<USHORT>((reinterpret_cast<std::uintptr_t>(mr) >> 16) & 0xFFFF);
}
inline ULONG LONGFROMMR(MRESULT mr) {
    return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr));
}
inline PVOID PVOIDFROMMR(MRESULT mr) { return mr; }

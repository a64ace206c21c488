// The profile call of the shell interface. The user and system profiles are one INI-style file
// named by KOVA_PROFILE:
//
//     [PM_SPOOLER]
//     PRINTER=PRINTER1;
//     [PM_SPOOLER_PRINTER]
//     PRINTER1=LPT1;IBMNULL;
//
// Application and key names match exactly; a value is everything after the first "=" up to
// the end of its line. Lines starting with ";" or "#" are comments. The file is the host
// layer's user profile (platform/host/profile.h).
#pragma once

#include "platform/os2/win/pm_types.h"

inline constexpr HINI HINI_PROFILE = 0;  // the user and the system profile
inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFF;
inline constexpr HINI HINI_SYSTEMPROFILE = 0xFFFFFFFE;

// Copies the value of key pszKey of application pszApp (or pszDefault when there is none)
// into pBuffer, at most cchBufferMax bytes with its NUL. Returns the bytes copied, the NUL
// included; 0 when there is no such entry and no default.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax);

// The OS/2 1.x control program calls the OS/2 restorer makes, with their
// names and argument order. Files and printer ports, drives opened for direct
// access, the CD-ROM driver, threads, RAM semaphores, tones and the system
// message file. Every call answers a return code of error_codes.h.
#pragma once

#include "platform/os2/error_codes.h"
#include "platform/os2/os2_types.h"

// ---- Files, devices and drives -------------------------------------------

// Open flags: action when the object exists (low four bits) and when not.
inline constexpr USHORT FILE_OPEN = 0x0001;
inline constexpr USHORT FILE_TRUNCATE = 0x0002;
inline constexpr USHORT FILE_CREATE = 0x0010;

// Open mode: access (bits 0-2), sharing (bits 4-6), not inherited, direct access.
inline constexpr USHORT OPEN_ACCESS_READONLY = 0x0000;
inline constexpr USHORT OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr USHORT OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr USHORT OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr USHORT OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr USHORT OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr USHORT OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr USHORT OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr USHORT OPEN_FLAGS_NO_CACHE = 0x1000;
inline constexpr USHORT OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr USHORT OPEN_FLAGS_WRITE_THROUGH = 0x4000;
inline constexpr USHORT OPEN_FLAGS_DASD = 0x8000;

// Action word answered by DosOpen.
inline constexpr USHORT FILE_EXISTED = 1;
inline constexpr USHORT FILE_CREATED = 2;
inline constexpr USHORT FILE_TRUNCATED = 3;

// File attribute.
inline constexpr USHORT FILE_NORMAL = 0x0000;
inline constexpr USHORT FILE_READONLY = 0x0001;
inline constexpr USHORT FILE_ARCHIVED = 0x0020;

// DosChgFilePtr methods.
inline constexpr USHORT FILE_BEGIN = 0;
inline constexpr USHORT FILE_CURRENT = 1;
inline constexpr USHORT FILE_END = 2;

// Opens a file, a printer port ("lpt1" to "lpt3", "prn", with or without a
// colon, any case), the CD-ROM driver "CD-ROM2$" or, with OPEN_FLAGS_DASD, a
// drive letter ("A:") for whole-disk access through DosDevIOCtl.
USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFileSize,
               USHORT usAttribute, USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual);
USHORT DosWrite(HFILE hf, const void* pBuffer, USHORT cbWrite, PUSHORT pcbActual);
USHORT DosChgFilePtr(HFILE hf, LONG lDistance, USHORT fsMethod, PULONG pulNewPointer);
USHORT DosClose(HFILE hf);

// Device control: data packet first, then the parameter packet, as OS/2 1.x
// orders them. Category 8 on a drive handle, 0x82 on the CD-ROM driver; the
// functions and packets are in device_control.h.
USHORT DosDevIOCtl(PVOID pData, PVOID pParms, USHORT usFunction, USHORT usCategory, HFILE hDevice);

// Current directory of drive usDriveNumber (1 = A:), without drive and leading
// backslash. *pcbPathBuf is the buffer's size on entry and the length needed
// (NUL included) on return.
USHORT DosQCurDir(USHORT usDriveNumber, PBYTE pszPathBuf, PUSHORT pcbPathBuf);

// File system attachment of a drive ("A:") or device, information level 1 (by
// name). The buffer receives FSQBUFFER: u16 type (FSAT_*), u16 name length,
// name + NUL, u16 file system driver name length, that name + NUL, u16 data
// length (0). *pcbBuf is the buffer's size on entry and the length used after.
inline constexpr USHORT FSAIL_QUERYNAME = 1;
inline constexpr USHORT FSAT_CHARDEV = 1;
inline constexpr USHORT FSAT_PSEUDODEV = 2;
inline constexpr USHORT FSAT_LOCALDRV = 3;
inline constexpr USHORT FSAT_REMOTEDRV = 4;
USHORT DosQFSAttach(PCSZ pszDeviceName, USHORT usOrdinal, USHORT usInfoLevel, PBYTE pFSAttBuf,
                    PUSHORT pcbAttBuf, ULONG ulReserved);

// ---- Version, errors, tones, sleep, exit ---------------------------------

// The version as two bytes, major then minor (the minor number is the second
// byte): 10.30 unless KOVA_OS2_VERSION=MAJOR.MINOR says otherwise.
USHORT DosGetVersion(PUSHORT pVersion);

// Hard-error and exception pop-ups: bit 0 set enables hard-error pop-ups,
// bit 1 set disables exception pop-ups. Linux has neither; the setting is kept.
inline constexpr USHORT FERR_DISABLEHARDERR = 0x0000;
inline constexpr USHORT FERR_ENABLEHARDERR = 0x0001;
inline constexpr USHORT FERR_DISABLEEXCEPTION = 0x0002;
USHORT DosError(USHORT fEnable);

// A tone of usFrequency Hz (37 to 32767) for usDuration ms.
USHORT DosBeep(USHORT usFrequency, USHORT usDuration);
USHORT DosSleep(ULONG ulTime);

inline constexpr USHORT EXIT_THREAD = 0;
inline constexpr USHORT EXIT_PROCESS = 1;
// Ends the calling thread or the whole process. Thread 1 ending ends the process.
[[noreturn]] void DosExit(USHORT fTerminate, USHORT usExitCode);

// ---- Threads -------------------------------------------------------------

using PFNTHREAD = void (*)();
// Starts a thread at pfnFunction. pbStack is the top of a stack the caller
// allocated; the host thread runs on a host stack of its own.
USHORT DosCreateThread(PFNTHREAD pfnFunction, PTID ptid, PBYTE pbStack);

// The C runtime's form: a start function with an argument and a stack of
// `stackSize` bytes allocated by the caller. The host thread gets a host stack
// of at least that size (never less than kMinimumHostStack, since host code
// needs more than a 16-bit program). Answers the thread id, or -1.
inline constexpr unsigned kMinimumHostStack = 1024 * 1024;
int _beginthread(void (*start)(void*), void* stack, unsigned stackSize, void* arglist);

// ---- RAM semaphores ------------------------------------------------------

inline constexpr LONG SEM_INDEFINITE_WAIT = -1;
inline constexpr LONG SEM_IMMEDIATE_RETURN = 0;
// Sets the semaphore and waits until it is cleared (ERROR_SEM_TIMEOUT after
// lTimeOut ms; -1 waits for ever). A DosSemClear that no wait has met yet is
// kept: the next DosSemSetWait returns at once and takes it.
USHORT DosSemSetWait(HSEM hsem, LONG lTimeOut);
USHORT DosSemClear(HSEM hsem);

// ---- System messages -----------------------------------------------------

// Message usMsgNumber of the message file pszFileName ("OSO001.MSG" holds a
// one-line text for each return code; none has insertion points, so the
// insertion texts are not used, and more than 9 are refused). *pcbMsg = the
// text's length. Without such a message the buffer receives a text that says
// so, and the code tells why.
USHORT DosGetMessage(PCHAR* ppchIvTable, USHORT usIvCount, PCHAR pchBuf, USHORT cbBuf,
                     USHORT usMsgNumber, PCSZ pszFileName, PUSHORT pcbMsg);

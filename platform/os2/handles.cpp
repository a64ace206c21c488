// The handle table and the calls that work on any handle.
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/byte_order.h"
#include "platform/host/parallel_port.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/ioctl_record.h"
#include "platform/os2/open_object.h"

namespace os2 {
namespace {

// The index into the table is the handle itself, so the search for a free slot starts here and 0
// stays free to mean failure.
constexpr HFILE kFirstHandle = 3;
// The table never grows: with the first three slots kept back, handles run from 3 to 254, which
// allows 252 open objects at once.
constexpr std::size_t kMaxHandles = 255;

// Never destroyed: handles still open at exit must not be closed while other
// statics they reach are being torn down.
std::mutex& tableMutex = *new std::mutex;
std::vector<std::shared_ptr<detail::OpenObject>>& table =
    *new std::vector<std::shared_ptr<detail::OpenObject>>(kMaxHandles);

// Guards both observers. The calls copy a function out under this lock and run it after letting
// go, so an observer may itself call DosOpen or install another observer without deadlock.
std::mutex observerMutex;
std::function<void(const DevIOCtlCall&)> observer;
std::function<void(const DosOpenCall&)> openObserver;

bool SameNameNoCase(PCSZ a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop also ends when just one name runs out, so this tells a prefix from a match:
    // "CD-ROM" against "CD-ROM2$" compares the end of the string with '2' and fails.
    return *a == *b;
}

// A drive letter and a colon: 'A'..'Z', else 0.
char DriveLetterOf(PCSZ name) {
    // The whole name must be the drive: "a:" gives 'A', while "a:\" fails on its length and "1:"
    // on the range test below.
    if (std::strlen(name) != 2 || name[1] != ':') return 0;
    int c = std::toupper(static_cast<unsigned char>(name[0]));
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c) : 0;
}

// Known lengths of the packets of each control, for the record.
std::size_t ParmsLength(USHORT category, USHORT function, const BYTE* parms) {
    if (!parms || category != IOCTL_DISK) return 0;
    switch (function) {
        case DSK_WRITETRACK:
        case DSK_READTRACK:  // the table up to the last entry transferred
            // The table is counted from its entry 0, not from the first one transferred: a first
            // entry of 2 and a count of 3 give the header plus five entries.
            return TRACK_LAYOUT_HEADER +
                   TRACK_LAYOUT_ENTRY *
                       (std::size_t{encoding::GetU16(parms + 5)} + encoding::GetU16(parms + 7));
        case DSK_FORMATVERIFY:
            return TRACK_FORMAT_HEADER + TRACK_FORMAT_ENTRY * encoding::GetU16(parms + 7);
        default:
            return 1;
    }
}

// The size of the data packet is worked out from the parameter packet where the control has a
// variable length, so it must be asked for while the parameters are still as the caller passed
// them.
std::size_t DataLength(USHORT category, USHORT function, const BYTE* parms) {
    if (category == IOCTL_CDROMDISK2) return CDROM_DRIVE_LETTERS_SIZE;
    if (category != IOCTL_DISK) return 0;
    switch (function) {
        case DSK_SETDEVICEPARAMS:
        case DSK_GETDEVICEPARAMS:
            return DEVICE_PARAMS_SIZE;
        case DSK_WRITETRACK:
        case DSK_READTRACK: {
            if (!parms) return 0;
            std::size_t first = encoding::GetU16(parms + 5), count = encoding::GetU16(parms + 7);
            std::size_t bytes = 0;
            // Only the entries transferred add their size, the word at offset 2 of each: first 1
            // and count 2, with sizes of 512, give 1024 bytes, and entry 0 adds nothing.
            for (std::size_t k = first; k < first + count; ++k)
                bytes += encoding::GetU16(parms + TRACK_LAYOUT_HEADER + TRACK_LAYOUT_ENTRY * k + 2);
            return bytes;
        }
        default:
            return 1;
    }
}

std::vector<BYTE> Copy(const void* p, std::size_t n) {
    if (!p) return {};
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

}  // namespace

// Replaces the observer for calls that have yet to copy it; a call that already has its copy may
// still run the old function after this returns.
void ObserveDevIOCtl(std::function<void(const DevIOCtlCall&)> f) {
    std::lock_guard lock(observerMutex);
    observer = std::move(f);
}

void ObserveDosOpen(std::function<void(const DosOpenCall&)> f) {
    std::lock_guard lock(observerMutex);
    openObserver = std::move(f);
}

namespace detail {

// Takes the lowest empty slot, so the number of a closed handle comes back with a later open.
// Search and store share one lock, or two threads could claim the same slot.
HFILE AddHandle(std::shared_ptr<OpenObject> object) {
    std::lock_guard lock(tableMutex);
    for (std::size_t i = kFirstHandle; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = std::move(object);
            return static_cast<HFILE>(i);
        }
    }
    return 0;
}

// Hands out shared ownership rather than a plain pointer: another thread may close the handle
// during a read or write, and the object must live until that call is done.
std::shared_ptr<OpenObject> FindHandle(HFILE handle) {
    std::lock_guard lock(tableMutex);
    return handle < table.size() ? table[handle] : nullptr;
}

// Lookup and removal are one step under the lock, so when two threads close the same handle one
// gets the object and the other gets null.
std::shared_ptr<OpenObject> TakeHandle(HFILE handle) {
    std::lock_guard lock(tableMutex);
    if (handle >= table.size()) return nullptr;
    return std::exchange(table[handle], nullptr);
}

}  // namespace detail
}  // namespace os2

using os2::detail::OpenObject;

namespace {

// The kind of object is chosen by the first test that fits, so the order matters: printer and
// driver names must be caught before the branches for drives and files. The handle and the action
// are stored only when the open succeeds.
USHORT OpenObjectByName(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, USHORT usAttribute,
                        USHORT fsOpenFlags, USHORT fsOpenMode) {
    USHORT action = 0;
    std::shared_ptr<OpenObject> object;
    USHORT rc;
    if (auto port = host::PrinterPortNumber(pszFileName)) {
        rc = os2::detail::OpenPrinter(*port, fsOpenMode, action, object);
    } else if (std::string_view name = pszFileName; name.starts_with("cups:")) {
        // Drops the five characters of the prefix: "cups:office" opens the queue "office".
        rc = os2::detail::OpenCupsPrinter(std::string(name.substr(5)), fsOpenMode, action, object);
    } else if (os2::SameNameNoCase(pszFileName, "CD-ROM2$")) {
        rc = os2::detail::OpenCdRomDriver(object);
        // This opener and the one for drives report no action, so it is set here.
        action = FILE_EXISTED;
    } else if (fsOpenMode & OPEN_FLAGS_DASD) {
        // With the direct access flag the name must be a bare drive: "a:" opens drive 'A', and a
        // file name ends in ERROR_INVALID_DRIVE.
        char letter = os2::DriveLetterOf(pszFileName);
        rc = letter ? os2::detail::OpenDrive(letter, fsOpenMode, object) : ERROR_INVALID_DRIVE;
        action = FILE_EXISTED;
    } else if (os2::DriveLetterOf(pszFileName)) {
        rc = ERROR_ACCESS_DENIED;  // a drive is opened as a whole only for direct access
    } else {
        rc = os2::detail::OpenFile(pszFileName, fsOpenFlags, fsOpenMode, usAttribute, action,
                                   object);
    }
    if (rc != NO_ERROR) return rc;
    // Passes a copy of the pointer, because the object is still needed below to close it if the
    // table is full.
    HFILE handle = os2::detail::AddHandle(object);
    if (handle == 0) {
        object->Close();
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    *phf = handle;
    if (pusAction) *pusAction = action;
    return NO_ERROR;
}

}  // namespace

USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG, USHORT usAttribute,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG) {
    if (!pszFileName || !phf) return ERROR_INVALID_PARAMETER;
    // The observer is told of failed opens too, with their code, but not of calls refused above
    // for a null pointer.
    USHORT rc = OpenObjectByName(pszFileName, phf, pusAction, usAttribute, fsOpenFlags, fsOpenMode);
    std::function<void(const os2::DosOpenCall&)> watch;
    {
        std::lock_guard lock(os2::observerMutex);
        watch = os2::openObserver;
    }
    if (watch) watch({pszFileName, fsOpenFlags, fsOpenMode, rc});
    return rc;
}

USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual) {
    auto object = os2::detail::FindHandle(hf);
    if (!object) return ERROR_INVALID_HANDLE;
    USHORT actual = 0;
    USHORT rc = object->Read(pBuffer, cbRead, actual);
    // Stored whatever the result, so after a failure the caller finds the count the object
    // reported and not an old value.
    if (pcbActual) *pcbActual = actual;
    return rc;
}

USHORT DosWrite(HFILE hf, const void* pBuffer, USHORT cbWrite, PUSHORT pcbActual) {
    auto object = os2::detail::FindHandle(hf);
    if (!object) return ERROR_INVALID_HANDLE;
    USHORT actual = 0;
    USHORT rc = object->Write(pBuffer, cbWrite, actual);
    if (pcbActual) *pcbActual = actual;
    return rc;
}

USHORT DosChgFilePtr(HFILE hf, LONG lDistance, USHORT fsMethod, PULONG pulNewPointer) {
    auto object = os2::detail::FindHandle(hf);
    if (!object) return ERROR_INVALID_HANDLE;
    if (fsMethod > FILE_END) return ERROR_INVALID_FUNCTION;
    ULONG position = 0;
    USHORT rc = object->Seek(lDistance, fsMethod, position);
    // Unlike the counts of DosRead and DosWrite, the position is left untouched on failure.
    if (rc == NO_ERROR && pulNewPointer) *pulNewPointer = position;
    return rc;
}

// The slot is emptied before the object closes, so the handle is gone even if Close answers an
// error, and its number may already belong to a new open by then.
USHORT DosClose(HFILE hf) {
    auto object = os2::detail::TakeHandle(hf);
    if (!object) return ERROR_INVALID_HANDLE;
    return object->Close();
}

USHORT DosDevIOCtl(PVOID pData, PVOID pParms, USHORT usFunction, USHORT usCategory, HFILE hDevice) {
    auto object = os2::detail::FindHandle(hDevice);
    std::function<void(const os2::DevIOCtlCall&)> watch;
    {
        std::lock_guard lock(os2::observerMutex);
        // One copy serves the whole call: an observer installed while the device works does not
        // get a record that lacks its input half.
        watch = os2::observer;
    }
    os2::DevIOCtlCall call;
    std::size_t dataLength = 0;
    if (watch) {
        const BYTE* parms = static_cast<const BYTE*>(pParms);
        // Measured once, before the call, and used for both copies, so dataIn and dataOut have the
        // same length even if the device changes the parameters.
        dataLength = os2::DataLength(usCategory, usFunction, parms);
        call.function = usFunction;
        call.category = usCategory;
        call.handle = hDevice;
        // A call on a bad handle is recorded as well, with letter 0 and the result
        // ERROR_INVALID_HANDLE.
        call.letter = object ? object->Letter() : 0;
        call.parms = os2::Copy(pParms, os2::ParmsLength(usCategory, usFunction, parms));
        call.dataIn = os2::Copy(pData, dataLength);
    }
    USHORT rc =
        object ? object->DevIOCtl(pData, pParms, usFunction, usCategory) : ERROR_INVALID_HANDLE;
    if (watch) {
        call.dataOut = os2::Copy(pData, dataLength);
        call.result = rc;
        watch(call);
    }
    return rc;
}

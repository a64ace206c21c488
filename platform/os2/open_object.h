// What a handle of the control program stands for: a file, a printer port, a
// drive opened for direct access or the CD-ROM driver. Each kind answers the
// calls it offers; the others answer with an error, never a silent success.
#pragma once

#include <memory>

#include "platform/os2/error_codes.h"

namespace os2::detail {

class OpenObject {
public:
    virtual ~OpenObject() = default;
    virtual USHORT Read(void*, USHORT, USHORT& actual) {
        actual = 0;
        return ERROR_INVALID_FUNCTION;
    }
    virtual USHORT Write(const void*, USHORT, USHORT& actual) {
        actual = 0;
        return ERROR_INVALID_FUNCTION;
    }
    virtual USHORT Seek(LONG, USHORT, ULONG&) { return ERROR_SEEK_ON_DEVICE; }
    virtual USHORT DevIOCtl(void*, void*, USHORT, USHORT category) {
        return category == 0x0008 || category == 0x0082 ? ERROR_INVALID_FUNCTION
                                                        : ERROR_INVALID_CATEGORY;
    }
    virtual USHORT Close() { return NO_ERROR; }
    // The drive letter of a drive handle, else 0.
    virtual char Letter() const { return 0; }
};

// The handle table. Handles start at 3 (0 to 2 are the standard handles of an
// OS/2 process, which this layer does not hand out) and are reused after close.
HFILE AddHandle(std::shared_ptr<OpenObject> object);  // 0 when the table is full
std::shared_ptr<OpenObject> FindHandle(HFILE handle);
std::shared_ptr<OpenObject> TakeHandle(HFILE handle);  // removes it from the table

// Openers of each kind; on failure they answer the code and no object.
USHORT OpenFile(PCSZ name, USHORT openFlags, USHORT openMode, USHORT attribute, USHORT& action,
                std::shared_ptr<OpenObject>& object);
USHORT OpenPrinter(int port, USHORT openMode, USHORT& action, std::shared_ptr<OpenObject>& object);
// A CUPS queue named "cups:QUEUE" ("cups:" the default destination), as a profile's printer
// port may name it.
USHORT OpenCupsPrinter(const std::string& queue, USHORT openMode, USHORT& action,
                       std::shared_ptr<OpenObject>& object);
USHORT OpenDrive(char letter, USHORT openMode, std::shared_ptr<OpenObject>& object);
USHORT OpenCdRomDriver(std::shared_ptr<OpenObject>& object);

}  // namespace os2::detail

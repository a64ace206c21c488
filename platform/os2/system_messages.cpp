// The system message file OSO001.MSG: one line of our own wording for each
// return code the control program answers, in the form "SYSnnnn: text" with
// CR LF, as message files deliver their texts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os2/doscalls.h"

namespace {

struct SystemMessage {
    USHORT number;
    const char* text;
};

// Texts stand here without number or line end, which Numbered adds. Find scans from the top, so
// the order is free, but a number listed twice would only ever give its first text.
constexpr SystemMessage kMessages[] = {
    {ERROR_INVALID_FUNCTION, "The device or file does not offer this function."},
    {ERROR_FILE_NOT_FOUND, "There is no file of this name."},
    {ERROR_PATH_NOT_FOUND, "A directory of the path does not exist."},
    {ERROR_TOO_MANY_OPEN_FILES, "The program has too many files open."},
    {ERROR_ACCESS_DENIED, "The file or device cannot be used in the way asked for."},
    {ERROR_INVALID_HANDLE, "The handle does not belong to an open file or device."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory left for this operation."},
    {ERROR_INVALID_ACCESS, "The access code of the open request is not valid."},
    {ERROR_INVALID_DATA, "The data are not in a form the program can use."},
    {ERROR_INVALID_DRIVE, "There is no drive with this letter."},
    {ERROR_WRITE_PROTECT, "The diskette in the drive is write-protected."},
    {ERROR_BAD_UNIT, "The device does not know the unit asked for."},
    {ERROR_NOT_READY, "The drive is not ready. Insert a diskette and close the drive door."},
    {ERROR_BAD_COMMAND, "The device does not know the command it was given."},
    {ERROR_CRC, "The data read from the disk failed their check."},
    {ERROR_BAD_LENGTH, "The request is longer or shorter than the device accepts."},
    {ERROR_SEEK, "The drive could not move to the place asked for."},
    {ERROR_SECTOR_NOT_FOUND,
     "A sector of the track cannot be found. The diskette may "
     "have another format or be damaged."},
    {ERROR_WRITE_FAULT, "The device failed while writing."},
    {ERROR_READ_FAULT, "The device failed while reading."},
    {ERROR_GEN_FAILURE, "The device reported a failure."},
    {ERROR_SHARING_VIOLATION,
     "Another open of this file or device keeps it from being "
     "shared."},
    {ERROR_LOCK_VIOLATION, "A part of the file is locked by another process."},
    {ERROR_HANDLE_EOF, "The end of the file was reached."},
    {ERROR_NOT_SUPPORTED, "This kind of device does not support the request."},
    {ERROR_INVALID_PARAMETER, "A parameter of the request is not valid."},
    {ERROR_INVALID_FREQUENCY, "The tone frequency is outside the range the speaker plays."},
    {ERROR_DISK_CHANGE, "The drive letter is not the one its drive is now used as."},
    {ERROR_DRIVE_LOCKED, "The drive is locked by another process."},
    {ERROR_OPEN_FAILED, "The file or device could not be opened."},
    {ERROR_BUFFER_OVERFLOW, "The answer does not fit in the buffer given."},
    {ERROR_DISK_FULL, "There is no room left on the disk."},
    {ERROR_INVALID_CATEGORY, "The device does not know this category of controls."},
    {ERROR_SEM_TIMEOUT, "The time to wait for the semaphore ran out."},
    {ERROR_INVALID_NAME, "The file name is not valid."},
    {ERROR_NEGATIVE_SEEK, "The file position would come before the start of the file."},
    {ERROR_SEEK_ON_DEVICE, "A device has no file position to move."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_MR_MSG_TOO_LONG, "The message does not fit in the buffer given."},
    {ERROR_MR_MID_NOT_FOUND, "The message file holds no message of this number."},
    {ERROR_MR_UN_ACC_MSGF, "The message file cannot be found or read."},
    {ERROR_MR_INV_IVCOUNT, "There are too many insertion texts for the message."},
};

// Tells whether the last part of a path is the system message file, in any case:
// "C:\OS2\oso001.msg" matches. Only a backslash separates the parts, so a path written with
// forward slashes does not.
bool IsSystemMessageFile(PCSZ name) {
    // The file is found wherever the name points to it: a path may precede it.
    const char* base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    // Must stay in upper case, since only the caller's characters are converted before the
    // comparison.
    const char* file = "OSO001.MSG";
    for (; *base && *file; ++base, ++file)
        if (std::toupper(static_cast<unsigned char>(*base)) != *file) return false;
    // Both must end together: "OSO001.MSGX" leaves an 'X' over and is refused, as is a name cut
    // short.
    return *base == *file;
}

// Answers null for a number without a text, which DosGetMessage turns into ERROR_MR_MID_NOT_FOUND.
const char* Find(USHORT number) {
    for (const SystemMessage& m : kMessages)
        if (m.number == number) return m.text;
    return nullptr;
}

std::string Numbered(USHORT number, const std::string& text) {
    // Room for the widest number: 65535 gives "SYS65535: ", ten characters and the closing zero.
    // Smaller numbers are padded to four digits, so 5 gives "SYS0005: ".
    char head[16];
    std::snprintf(head, sizeof head, "SYS%04u: ", number);
    return head + text + "\r\n";
}

}  // namespace

// Checks the insertion count, then the file, then the message number, and the first failure
// decides the code. A failure still fills the buffer, with a message about the failure itself, so
// the caller has something to show; only a null buffer or length pointer returns with nothing
// written.
USHORT DosGetMessage(PCHAR*, USHORT usIvCount, PCHAR pchBuf, USHORT cbBuf, USHORT usMsgNumber,
                     PCSZ pszFileName, PUSHORT pcbMsg) {
    if (!pchBuf || !pcbMsg) return ERROR_INVALID_PARAMETER;
    USHORT rc = NO_ERROR;
    std::string text;
    if (usIvCount > 9) {
        rc = ERROR_MR_INV_IVCOUNT;
        // Find's answer becomes a string without a null test, so the table must keep its entry for
        // ERROR_MR_INV_IVCOUNT.
        text = Numbered(rc, Find(rc));
    } else if (!pszFileName || !IsSystemMessageFile(pszFileName)) {
        rc = ERROR_MR_UN_ACC_MSGF;
        // Built here rather than taken from the table so that it can name the file; a null name
        // leaves its place empty.
        text = Numbered(rc, std::string("The message file ") + (pszFileName ? pszFileName : "") +
                                " cannot be found or read.");
    } else if (const char* found = Find(usMsgNumber)) {
        text = Numbered(usMsgNumber, found);
    } else {
        rc = ERROR_MR_MID_NOT_FOUND;
        text = Numbered(rc, "The message file " + std::string(pszFileName) + " holds no message " +
                                std::to_string(usMsgNumber) + ".");
    }
    std::size_t length = text.size();
    // A text too long is cut, not withheld: a buffer of 10 gets the first ten characters and a
    // length of 10. The cut also keeps the length within a USHORT.
    if (length > cbBuf) {
        length = cbBuf;
        // An earlier error is kept, since it says more than the cut does; only an otherwise good
        // call reports the short buffer.
        if (rc == NO_ERROR) rc = ERROR_MR_MSG_TOO_LONG;
    }
    // No closing zero is written, so the caller must go by the length stored in pcbMsg.
    std::memcpy(pchBuf, text.data(), length);
    *pcbMsg = static_cast<USHORT>(length);
    return rc;
}

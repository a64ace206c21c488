// Queries by drive letter that need no handle: current directory and file
// system attachment.
#include <cctype>
#include <cstring>
#include <string>

#include "encoding/byte_order.h"
#include "platform/media/drive.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/drives.h"

namespace {

// The current drive of the process, for drive number 0.
constexpr char kCurrentDrive = 'C';

}  // namespace

// Every drive's current directory is its root: the answer is the empty path,
// once the drive has a readable medium.
USHORT DosQCurDir(USHORT usDriveNumber, PBYTE pszPathBuf, PUSHORT pcbPathBuf) {
    if (!pcbPathBuf) return ERROR_INVALID_PARAMETER;
    // Numbers run from 0 to 26: 0 takes the current drive, 1 gives 'A' and 26 gives 'Z'.
    if (usDriveNumber > 26) return ERROR_INVALID_DRIVE;
    char letter = usDriveNumber == 0 ? kCurrentDrive : static_cast<char>('A' + usDriveNumber - 1);
    std::shared_ptr<media::Drive> drive = os2::Drives()->At(letter);
    if (drive->Kind() == media::DriveKind::kNone) return ERROR_INVALID_DRIVE;
    // A drive that exists but has no usable medium fails here with the media layer's own code,
    // before the caller's length is touched.
    USHORT rc = drive->QueryPresence();
    if (rc != NO_ERROR) return rc;
    // The caller's size is saved first because the same variable then carries the length needed,
    // which is 1 for the lone NUL. It is set even when the buffer turns out too small.
    USHORT size = *pcbPathBuf;
    *pcbPathBuf = 1;
    if (size < 1 || !pszPathBuf) return ERROR_BUFFER_OVERFLOW;
    pszPathBuf[0] = 0;
    return NO_ERROR;
}

USHORT DosQFSAttach(PCSZ pszDeviceName, USHORT, USHORT usInfoLevel, PBYTE pFSAttBuf,
                    PUSHORT pcbAttBuf, ULONG) {
    if (!pszDeviceName || !pcbAttBuf) return ERROR_INVALID_PARAMETER;
    if (usInfoLevel != FSAIL_QUERYNAME) return ERROR_INVALID_PARAMETER;
    // Takes exactly a letter and a colon, so "a:" passes while "A:\" and device names are refused.
    if (std::strlen(pszDeviceName) != 2 || pszDeviceName[1] != ':') return ERROR_INVALID_DRIVE;
    // The cast keeps a negative char out of toupper, where it would be undefined behaviour.
    int c = std::toupper(static_cast<unsigned char>(pszDeviceName[0]));
    if (c < 'A' || c > 'Z') return ERROR_INVALID_DRIVE;
    std::shared_ptr<media::Drive> drive = os2::Drives()->At(static_cast<char>(c));

    // Local FAT is the answer for the kinds the switch doesn't single out; a CD-ROM changes only
    // the driver name and stays local.
    USHORT type = FSAT_LOCALDRV;
    const char* fsd = "FAT";
    switch (drive->Kind()) {
        case media::DriveKind::kNone:
            return ERROR_INVALID_DRIVE;
        case media::DriveKind::kRemote:
            type = FSAT_REMOTEDRV;
            fsd = "LAN";
            break;
        case media::DriveKind::kCdRom:
            fsd = "CDFS";
            break;
        default:
            break;
    }
    std::string name = {static_cast<char>(c), ':'};
    // Sums the fields in the order they are written below. For "A:" on FAT that is 2+2+2+1+2+3+1+2
    // = 15 bytes, and CDFS makes it 16.
    std::size_t needed = 2 + 2 + name.size() + 1 + 2 + std::strlen(fsd) + 1 + 2;
    USHORT size = *pcbAttBuf;
    *pcbAttBuf = static_cast<USHORT>(needed);
    // The length needed is already stored, so a caller can retry with a buffer of that size.
    if (size < needed || !pFSAttBuf) return ERROR_BUFFER_OVERFLOW;
    encoding::ByteWriter out(pFSAttBuf);
    out.U16(type);
    out.U16(static_cast<USHORT>(name.size()));
    for (char ch : name) out.U8(static_cast<BYTE>(ch));
    out.U8(0);
    out.U16(static_cast<USHORT>(std::strlen(fsd)));
    for (const char* p = fsd; *p; ++p) out.U8(static_cast<BYTE>(*p));
    out.U8(0);
    out.U16(0);
    return NO_ERROR;
}

#include "disk/drive_list.h"

#include <array>

#include "disk/drive_state.h"
#include "encoding/byte_order.h"
#include "image/device_params.h"
#include "platform/os2/device_control.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"

namespace os2 {
namespace {

enum class Listing { NotListed, Listed, CdRom };

constexpr std::size_t kLetters = 26;
constexpr USHORT kCurDirSize = 260;
constexpr USHORT kAttachSize = 100;
constexpr USHORT kCdRomOpenMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;  // 0x0040

// Direct access, write-through, not inherited, deny write, read only; with no
// cache except on systems whose minor version number is 10.
USHORT ProbeOpenMode() {
    USHORT version = 0;
    DosGetVersion(&version);
    return HIBYTE(version) == 10 ? 0xC0A0 : 0xD0A0;
}

// The drive list's own packets, so that nothing of the worker's drive state
// is touched.
struct Probe {
    HFILE handle = 0;
    BYTE command = 0;
    BYTE answer = 0;
    image::DeviceParams params;
};

bool BIsDriveOfItsOwn(USHORT openMode) {
    Probe probe;
    USHORT action = 0;
    if (DosOpen("B:", &probe.handle, &action, 0, 0, FILE_OPEN, openMode, 0) != 0) return false;
    probe.answer = 1;
    probe.command = 0;
    USHORT rc =
        DosDevIOCtl(&probe.answer, &probe.command, DSK_GETLOGICALMAP, IOCTL_DISK, probe.handle);
    DosClose(probe.handle);
    return rc == 0 && probe.answer == 0;
}

// The first CD-ROM letter the CD-ROM driver reports, as an index (0 = A:).
int FirstCdRom() {
    HFILE handle = 0;
    USHORT action = 0;
    if (DosOpen("CD-ROM2$", &handle, &action, 0, 0, FILE_OPEN, kCdRomOpenMode, 0) != 0) return -1;
    BYTE answer[CDROM_DRIVE_LETTERS_SIZE] = {};
    USHORT rc = DosDevIOCtl(answer, nullptr, CDROMDISK2_DRIVELETTERS, IOCTL_CDROMDISK2, handle);
    DosClose(handle);
    USHORT count = encoding::GetU16(answer), first = encoding::GetU16(answer + 2);
    if (rc != 0 || count == 0 || first >= kLetters) return -1;
    return first;
}

// A letter with a readable medium: excluded by its device type, a cylinder
// count above 80 or a fixed medium. All three tests are made.
bool ProbeExcludes(const char* name, USHORT openMode) {
    Probe probe;
    USHORT action = 0;
    if (DosOpen(name, &probe.handle, &action, 0, 0, FILE_OPEN, openMode, 0) != 0) return false;
    bool excluded = false;
    probe.command = GETPARAMS_MEDIUM;
    DosDevIOCtl(probe.params.Bytes, &probe.command, DSK_GETDEVICEPARAMS, IOCTL_DISK, probe.handle);
    // A failed query leaves the block zero: device type 0 and no cylinders,
    // which exclude nothing.
    BYTE type = probe.params.Bytes[image::dp::DeviceType];
    if (type == 5 || type == 6 || type == 8) excluded = true;
    if (encoding::GetU16(probe.params.Bytes + image::dp::Cylinders) > 80) excluded = true;
    probe.answer = 0;
    probe.command = 0;
    DosDevIOCtl(&probe.answer, &probe.command, DSK_BLOCKREMOVABLE, IOCTL_DISK, probe.handle);
    if (probe.answer != 0) excluded = true;
    DosClose(probe.handle);
    return excluded;
}

bool IsRemote(const char* name) {
    BYTE buffer[kAttachSize] = {};
    USHORT length = kAttachSize;
    USHORT rc = DosQFSAttach(name, 0, FSAIL_QUERYNAME, buffer, &length, 0);
    return rc == 0 && encoding::GetU16(buffer) == FSAT_REMOTEDRV;
}

}  // namespace

void ListDisketteDrives() {
    std::array<Listing, kLetters> listing{};
    listing.fill(Listing::NotListed);
    USHORT openMode = ProbeOpenMode();

    if (BIsDriveOfItsOwn(openMode)) listing[1] = Listing::Listed;
    if (int cd = FirstCdRom(); cd >= 0) listing[cd] = Listing::CdRom;
    listing[0] = Listing::Listed;

    for (std::size_t i = 2; i < kLetters; ++i) {
        if (listing[i] == Listing::CdRom) continue;
        char name[3] = {static_cast<char>('A' + i), ':', '\0'};
        BYTE directory[kCurDirSize];
        USHORT length = kCurDirSize;
        USHORT rc = DosQCurDir(static_cast<USHORT>(i + 1), directory, &length);
        if (rc == 0) {
            listing[i] = Listing::Listed;
            if (ProbeExcludes(name, openMode)) listing[i] = Listing::NotListed;
        } else if (rc == 21 || rc == 27) {
            listing[i] = Listing::Listed;
        } else {
            listing[i] = Listing::NotListed;
        }
        if (IsRemote(name)) listing[i] = Listing::NotListed;
    }

    for (std::size_t i = 0; i < kLetters; ++i) {
        if (listing[i] != Listing::Listed) continue;
        DriveName[0] = static_cast<char>('A' + i);
        DriveName[1] = ':';
        DriveName[2] = '\0';
        WinSendDlgItemMsg(DialogWindow, DriveListId, LM_INSERTITEM,
                          MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(DriveName));
    }
    WinSendDlgItemMsg(DialogWindow, DriveListId, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
}

}  // namespace os2

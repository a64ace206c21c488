/*
 * Routes a path to one of two backends after a single stat: a block device with the floppy major
 * goes to one, anything else, a failed stat included, to the other.
 */
#include "platform/media/device_drive.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/media/drive.h"

namespace media {

std::unique_ptr<Drive> CreateDeviceDrive(const std::string& path,
                                         std::optional<DeviceType> driveType) {
    constexpr unsigned kFloppyMajor = 2;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        major(st.st_rdev) == kFloppyMajor) {
        return CreateFloppyDevice(path, driveType);
    }
    return CreateBlockDiskette(path, driveType);
}

}  // namespace media

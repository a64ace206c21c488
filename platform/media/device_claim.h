// Claiming a block device for one restore or one kova write/read: a mounted device is refused
// before it is opened, and the device is opened O_EXCL so that no mount or other exclusive user
// can take it while we write; the refusals get their own words.
#pragma once

#include "platform/media/drive.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};

// The mount point of the first mount in this /proc/self/mountinfo text whose device is one of
// `devices` (the escapes \040 and the like decoded), or nothing.
std::optional<std::string> MountPointOf(std::string_view mountinfo,
                                        const std::vector<DeviceNumber>& devices);

// Why the block device at `path` must not be opened now: it or one of its partitions is
// mounted ("" when it is not, or when `path` is no block device).
std::string MountRefusal(const std::string& path);

// The line and code for an open that failed with this errno: EBUSY (held exclusively by a
// mount or another program) 15, EACCES and EPERM 5. Nothing for other errors.
struct OpenRefusal {
    Code code = code::kOk;
    std::string line;
};
std::optional<OpenRefusal> RefusalForOpenError(const std::string& path, int error);

// Opens a block device with O_EXCL added (a file without); an EBUSY is tried again for a
// moment, as a probe that holds the device briefly lets go by itself.
int OpenClaimed(const std::string& path, int flags);

}  // namespace media

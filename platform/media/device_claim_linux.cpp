/*
 * Finds out whether a block device is free to use, and opens it. The mount check turns the path
 * into a device number, adds its partitions' numbers from sysfs and looks for them in the kernel's
 * mount table. The exclusive open then catches a holder that came after this check. When it fails,
 * the caller hands errno to RefusalForOpenError for the code and wording.
 */
#include "platform/media/device_claim.h"

#include "platform/media/small_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace media {
namespace {

// Fields count from 0 and are parted by single spaces; a line with too few gives an empty view. In
// "36 35 98:0 / /mnt", field 2 is "98:0" and field 4 is "/mnt".
std::string_view Field(std::string_view line, int index) {
    for (int i = 0; i < index; ++i) {
        const auto space = line.find(' ');
        if (space == std::string_view::npos) return {};
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

// mountinfo writes space, tab, newline and backslash in a path as \ooo.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The first digit ends at 3 because \377 is the largest byte. \040 gives 0 * 64 + 4 * 8 +
        // 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            // Moves to the last digit; the loop's own step then leaves the escape.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text) {
    unsigned major = 0, minor = 0;
    const std::string s(text);
    char end = 0;
    // %c matches only when something follows the second number, so "8:1" gives 2 and passes, while
    // "8:1x" gives 3 and is refused.
    if (std::sscanf(s.c_str(), "%u:%u%c", &major, &minor, &end) != 2) return std::nullopt;
    return DeviceNumber{major, minor};
}

// The device and its partitions, as /sys/dev/block lists them.
std::vector<DeviceNumber> DeviceAndPartitions(DeviceNumber device) {
    std::vector<DeviceNumber> devices{device};
    const std::string dir =
        "/sys/dev/block/" + std::to_string(device.major) + ":" + std::to_string(device.minor) + "/";
    DIR* d = ::opendir(dir.c_str());
    // Without a sysfs folder, the device itself is still checked.
    if (d == nullptr) return devices;
    while (const dirent* entry = ::readdir(d)) {
        const std::string sub = dir + entry->d_name + "/";
        // A partition's folder holds an entry named "partition"; other subfolders are passed over.
        if (entry->d_name[0] == '.' || ::access((sub + "partition").c_str(), F_OK) != 0) continue;
        if (const auto text = ReadSmallFile(sub + "dev")) {
            // The newline is cut off first, as ParseDeviceNumber would take it for trailing text
            // and refuse the number.
            if (const auto number = ParseDeviceNumber(text->substr(0, text->find('\n'))))
                devices.push_back(*number);
        }
    }
    ::closedir(d);
    return devices;
}

}  // namespace

std::optional<std::string> MountPointOf(std::string_view mountinfo,
                                        const std::vector<DeviceNumber>& devices) {
    while (!mountinfo.empty()) {
        const auto end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
        const std::optional<DeviceNumber> number = ParseDeviceNumber(Field(line, 2));
        if (!number) continue;
        for (const DeviceNumber& d : devices) {
            if (d == *number) return Unescape(Field(line, 4));
        }
    }
    return std::nullopt;
}

std::string MountRefusal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    const std::optional<std::string> mountinfo = ReadSmallFile("/proc/self/mountinfo");
    if (!mountinfo) return {};
    const DeviceNumber device{major(st.st_rdev), minor(st.st_rdev)};
    const std::optional<std::string> point = MountPointOf(*mountinfo, DeviceAndPartitions(device));
    if (!point) return {};
    return path + " is mounted on " + *point + ": unmount it first; it was not opened";
}

std::optional<OpenRefusal> RefusalForOpenError(const std::string& path, int error) {
    switch (error) {
        case EBUSY:
            return OpenRefusal{code::kInvalidDrive,
                               path +
                                   " is in use by another program (a mount or another "
                                   "restore holds it): it was not opened"};
        case EACCES:
            return OpenRefusal{
                code::kAccessDenied,
                "no permission to open " + path + " (join the group that owns it: floppy or disk)"};
        case EPERM:
            return OpenRefusal{code::kAccessDenied,
                               "the system does not permit opening " + path + " (EPERM)"};
        default:
            return std::nullopt;
    }
}

int OpenClaimed(const std::string& path, int flags) {
    struct stat st {};
    // Without O_CREAT, Linux gives O_EXCL a meaning for block devices only: the open fails with
    // EBUSY while the device is mounted or held exclusively.
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) flags |= O_EXCL;
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), flags);
        // Attempts 0 to 10 make eleven opens with ten waits between them, so a device that stays
        // busy costs about a second before the failure is returned.
        if (fd >= 0 || errno != EBUSY || attempt == 10) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace media

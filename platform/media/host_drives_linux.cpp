// The machine's diskette drives: block nodes, and removable SCSI disks (USB floppy drives)
// that hold a medium of a standard diskette size.
#include "platform/media/drive_table.h"

#include "platform/media/small_file.h"
#include "platform/media/standard_formats.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

namespace media {
namespace {

// The first line of a /sys attribute, empty when it cannot be read.
std::string ReadLine(const std::string& path) {
    std::string text = ReadSmallFile(path).value_or(std::string());
    text.resize(std::min(text.find('\n'), text.size()));
    return text;
}

class LinuxDrives final : public HostDrives {
public:
    bool IsBlockDevice(const std::string& path) const override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
    }

    std::vector<std::string> UsbFloppies() const override {
        std::vector<std::string> found;
        DIR* blocks = ::opendir("/sys/block");
        if (!blocks) return found;
        while (const dirent* entry = ::readdir(blocks)) {
            const std::string name = entry->d_name;
            const std::string dir = "/sys/block/" + name;
            if (!name.starts_with("sd") || ReadLine(dir + "/removable") != "1") continue;
            const std::string size = ReadLine(dir + "/size");
            std::uint64_t sectors = 0;
            const auto [end, error] =
                std::from_chars(size.data(), size.data() + size.size(), sectors);
            if (error != std::errc() || end != size.data() + size.size()) continue;
            if (FormatBySize(sectors * 512) != nullptr) found.push_back("/dev/" + name);
        }
        ::closedir(blocks);
        std::sort(found.begin(), found.end());
        return found;
    }
};

}  // namespace

const HostDrives& LinuxHostDrives() {
    static const LinuxDrives drives;
    return drives;
}

}  // namespace media

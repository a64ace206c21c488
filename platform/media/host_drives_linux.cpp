// The machine's diskette drives: block nodes, and removable SCSI disks (USB floppy drives)
// that hold a medium of a standard diskette size.
#include "platform/media/drive_table.h"

#include "platform/media/standard_formats.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace media {
namespace {

std::string ReadLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

class LinuxDrives final : public HostDrives {
public:
    bool IsBlockDevice(const std::string& path) const override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
    }

    std::vector<std::string> UsbFloppies() const override {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("sd") || ReadLine(entry.path() / "removable") != "1") continue;
            std::uint64_t sectors = 0;
            try {
                sectors = std::stoull(ReadLine(entry.path() / "size"));
            } catch (...) {
                continue;
            }
            if (FormatBySize(sectors * 512) != nullptr) found.push_back("/dev/" + name);
        }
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

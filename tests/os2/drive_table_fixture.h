// Puts a drive table made from KOVA_DRIVE-style values under the control
// program for one test, with a media log in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/drive_table.h"
#include "platform/os2/drives.h"
#include "tests/support/temp_dir.h"

namespace os2_test {

class DriveTableFixture {
public:
    ~DriveTableFixture() { os2::UseDriveSource(nullptr); }

    std::string Path(const std::string& name) const { return dir_.Path(name); }

    // A file of `bytes` zero bytes (a formatted virtual diskette of that size).
    std::string Diskette(const std::string& name, std::size_t bytes, char fill = 0) const {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
        return path;
    }
    std::string Faults(const std::string& name, const std::string& rules) const {
        std::string path = Path(name);
        std::ofstream(path) << rules;
        return path;
    }

    // Letters not named are "none". Fails the test on a bad value.
    void Use(const std::map<char, std::string>& values) {
        std::array<media::DriveEntry, 26> entries{};
        for (const auto& [letter, value] : values) {
            std::string error;
            auto entry = media::ParseDriveEntry(value, error);
            ASSERT_TRUE(entry) << letter << ": " << error;
            entries[letter - 'A'] = *entry;
        }
        std::string error;
        auto table = media::DriveTable::Create(entries, LogPath(), error);
        ASSERT_TRUE(table) << error;
        os2::UseDriveSource(os2::MakeTableSource(std::move(*table)));
    }

    std::string LogPath() const { return Path("media.log"); }
    std::vector<std::string> LogLines() const {
        std::ifstream in(LogPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    kovatest::TempDir dir_;
};

}  // namespace os2_test

/*
 * Holds the one drive source of the process behind a mutex and hands it out as a shared pointer.
 * The first call to Drives() loads the table from the environment, and a failed load puts a source
 * without drives in its place. That fallback is kept like any other source, so the load isn't
 * tried again until UseDriveSource(nullptr) clears it. A caller's copy keeps a replaced source
 * alive until it is dropped.
 */
#include "platform/os2/drives.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace os2 {
namespace {

class TableSource : public DriveSource {
public:
    explicit TableSource(media::DriveTable table) : table_(std::move(table)) {}
    std::shared_ptr<media::Drive> At(char letter) override { return table_.At(letter); }
    media::Code LogicalMap(char letter, std::uint8_t& answer) override {
        // Returns before `answer` is written, so the caller's preset survives for a letter without
        // a drive.
        if (table_.At(letter)->Kind() == media::DriveKind::kNone) return media::code::kInvalidDrive;
        answer = table_.LogicalMap(letter);
        return media::code::kOk;
    }
    std::vector<char> CdRomLetters() override { return table_.CdRomLetters(); }

private:
    media::DriveTable table_;
};

// Every letter is "no drive": what a process with a bad drive table sees.
class EmptySource : public DriveSource {
public:
    EmptySource() {
        std::array<media::DriveEntry, 26> entries{};
        std::string error;
        // At() dereferences table_ unchecked, so it relies on Create accepting 26 default entries.
        table_ = media::DriveTable::Create(entries, "", error);
    }
    std::shared_ptr<media::Drive> At(char letter) override { return table_->At(letter); }
    media::Code LogicalMap(char, std::uint8_t&) override { return media::code::kInvalidDrive; }
    std::vector<char> CdRomLetters() override { return {}; }

private:
    std::optional<media::DriveTable> table_;
};

std::mutex& sourceMutex = *new std::mutex;  // never destroyed: open drives may use it at exit
std::shared_ptr<DriveSource>& current = *new std::shared_ptr<DriveSource>;

std::shared_ptr<DriveSource> LoadProcessSource() {
    std::string error;
    auto table =
        media::LoadDriveTable(media::ProcessEnvironment(), media::LinuxHostDrives(), error);
    if (!table) {
        std::fprintf(stderr, "kova: %s\n", error.c_str());
        return std::make_shared<EmptySource>();
    }
    return MakeTableSource(std::move(*table));
}

}  // namespace

std::shared_ptr<DriveSource> MakeTableSource(media::DriveTable table) {
    return std::make_shared<TableSource>(std::move(table));
}

void UseDriveSource(std::shared_ptr<DriveSource> source) {
    std::lock_guard lock(sourceMutex);
    current = std::move(source);
}

std::shared_ptr<DriveSource> Drives() {
    std::lock_guard lock(sourceMutex);
    // Loading under the lock keeps two first callers from both loading. LoadProcessSource must not
    // call Drives(), since the mutex isn't recursive.
    if (!current) current = LoadProcessSource();
    return current;
}

}  // namespace os2

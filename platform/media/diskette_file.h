// The image file in a virtual diskette drive, held open while the diskette is in use.
//
// The file is opened once, when the drive first finds it at its path, with the access this user
// has to it, and stays open until the drive is closed or another file takes its place. Each
// operation then asks the open file (one statx) whether it is still the diskette in the drive:
// a file removed or replaced by another (no link left, or links that came or went), or whose
// mode or owner changed, sends the drive back to the path, as a drive's change line reports a
// new diskette. The queries with which a drive reports a change look at the path every time,
// so that a file moved away or one put in an empty drive is found there too. Nothing but a
// regular file is ever read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct statx;

namespace media {

// The file in the drive as the last look found it.
struct FileLook {
    bool exists = false;
    bool regular = false;
    std::uint64_t size = 0;
    // No write permission bit (so that this holds for root too), or no write access for this
    // user; false while there is no file.
    bool writeProtected = false;
    // Counts the files found in the drive: it moves when another file (or none) comes in.
    std::uint64_t insertion = 0;
};

// How far a look goes: the open file only, or the path too.
enum class PathCheck : std::uint8_t {
    kOnChange,  // the path only when the open file shows a change, or no file is open
    kAlways,    // the queries where a drive reports a medium change
};

class DisketteFile {
public:
    // mayOpen: whether the drive takes a regular file found at the path as a diskette; a file
    // it refuses is looked at, never opened.
    DisketteFile(std::string path, std::function<bool(const FileLook&)> mayOpen);
    ~DisketteFile();
    DisketteFile(const DisketteFile&) = delete;
    DisketteFile& operator=(const DisketteFile&) = delete;

    const std::string& Path() const { return path_; }

    // The size of whatever is at the path now, without opening it (0 when nothing is).
    std::uint64_t SizeAtPath() const;

    // What is in the drive now; opens a file the drive takes that is not open yet.
    const FileLook& Look(PathCheck check);
    // What the last look or refill found, without looking again.
    const FileLook& Last() const { return look_; }

    // Whole transfers at a byte offset of the file in use; false when there is none or the
    // system refused it.
    bool Read(std::span<std::uint8_t> data, std::uint64_t offset);
    bool Write(std::span<const std::uint8_t> data, std::uint64_t offset);

    // The file emptied (created when the drive has none) and filled with `copies` copies of
    // `fill`; the file in use from then on.
    bool Refill(std::span<const std::uint8_t> fill, std::size_t copies);

    // The file let go: the next look opens it again from its path.
    void Release();

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint32_t mode = 0;
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
        std::uint64_t links = 0;
        bool operator==(const Identity&) const = default;
    };

    static Identity IdentityOf(const struct statx& st);
    void LookAtPath();
    bool Open(const Identity& found);
    void Close();
    void Found(bool exists, bool regular, std::uint64_t size, const Identity& identity);

    std::string path_;
    std::function<bool(const FileLook&)> mayOpen_;
    int fd_ = -1;
    bool fdWritable_ = false;
    Identity identity_;  // of the file last found at the path
    FileLook look_;
};

}  // namespace media

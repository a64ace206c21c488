/*
 * Keeps the two files of a diskette rescue, the image and its map, in step on disk. The
 * constructor tells a new rescue, where neither file exists yet, from a continued one, where both
 * must exist and agree in size; it writes nothing itself. Save makes the image if none is open,
 * writes one span of bytes into it and then swaps in a new map. RemoveMade takes a new rescue back
 * by deleting both files. An imageFd_ below 0 means that the image is still to be made.
 */
#include "tools/drives/rescue_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/replacement.h"
#include "posix/write_all.h"
#include "tools/images/geometry.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"

namespace tools {
namespace {

std::string SystemText() { return std::strerror(errno); }

// lstat looks at the name itself, so a symbolic link whose target is gone counts as existing too;
// O_EXCL in MakeImage refuses such a name as well.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

Mapfile LoadMap(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, LargestMapBytes, "a map file");
    std::string error;
    // The view borrows from `bytes`, which is enough here: the parsed map keeps numbers and status
    // characters, no text.
    std::optional<Mapfile> map = ParseMapfile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!map) throw ToolError(ExitInput, path + " is not a ddrescue mapfile: " + error);
    return std::move(*map);
}

}  // namespace

RescueFiles::RescueFiles(std::string imagePath, std::string mapPath)
    : imagePath_(std::move(imagePath)), mapPath_(std::move(mapPath)) {
    if (imagePath_ == "-" || mapPath_ == "-")
        throw ToolError(ExitUsage, "--map needs IMAGE and the map as files, not -");
    const posix::OutputTarget image = posix::FindOutputTarget(imagePath_);
    const posix::OutputTarget map = posix::FindOutputTarget(mapPath_);
    // Two different paths can reach one file through a link, so device and inode are compared as
    // well as the paths.
    if (image.path == map.path || (image.kind != posix::OutputKind::Missing &&
                                   image.device == map.device && image.inode == map.inode))
        throw ToolError(ExitUsage, "IMAGE and its map must be two files");
    // A new rescue stops here with no file made, so a run that ends before its first Save leaves
    // nothing behind.
    if (map.kind == posix::OutputKind::Missing) {
        if (Exists(imagePath_))
            throw ToolError(ExitOutput, imagePath_ + " exists and its map " + mapPath_ +
                                            " does not: a new rescue makes IMAGE new (remove " +
                                            imagePath_ + ", or name its map)");
        return;
    }
    if (map.kind != posix::OutputKind::Regular)
        throw ToolError(ExitInput, mapPath_ + " is not a regular file");
    map_ = LoadMap(mapPath_);
    if (image.kind == posix::OutputKind::Missing)
        throw ToolError(ExitInput, imagePath_ + " does not exist, but its map " + mapPath_ +
                                       " does: a rescue goes on only in the image it began "
                                       "(remove the map to start again)");
    if (image.kind != posix::OutputKind::Regular)
        throw ToolError(ExitOutput, imagePath_ + " is not a regular file");
    imageFd_ = open(imagePath_.c_str(), O_RDWR | O_CLOEXEC);
    if (imageFd_ < 0)
        throw ToolError(ExitOutput, "cannot open " + imagePath_ + ": " + SystemText());
    imageBytes_ = ReadWholeFile(imagePath_, LargestImageBytes, "a diskette image");
    // Positions in the map are offsets in the image, so a map that ends at 1474560 needs an image
    // of exactly 1474560 bytes.
    if (imageBytes_.size() != map_->Bytes())
        throw ToolError(ExitInput, imagePath_ + " holds " + std::to_string(imageBytes_.size()) +
                                       " bytes, but its map " + mapPath_ + " describes " +
                                       std::to_string(map_->Bytes()));
}

RescueFiles::~RescueFiles() {
    if (imageFd_ >= 0) close(imageFd_);
}

void RescueFiles::Save(std::span<const uint8_t> bytes, uint64_t offset, uint64_t imageSize,
                       const std::string& mapText) {
    if (imageFd_ < 0) MakeImage(imageSize);
    // The image's bytes are on the disk before the map that tells of them.
    if (lseek(imageFd_, static_cast<off_t>(offset), SEEK_SET) < 0 ||
        !posix::WriteAll(imageFd_, bytes.data(), bytes.size()) || fdatasync(imageFd_) != 0)
        throw ToolError(ExitOutput, "cannot write " + imagePath_ + ": " + SystemText());
    ReplaceMap(mapText);
}

void RescueFiles::MakeImage(uint64_t size) {
    imageFd_ = open(imagePath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (imageFd_ < 0)
        throw ToolError(ExitOutput, "cannot make " + imagePath_ + ": " + SystemText());
    // Set before the file gets its size, so that RemoveMade also clears away an image whose
    // ftruncate failed.
    made_ = true;
    if (ftruncate(imageFd_, static_cast<off_t>(size)) != 0)
        throw ToolError(ExitOutput, "cannot write " + imagePath_ + ": " + SystemText());
}

void RescueFiles::ReplaceMap(const std::string& text) {
    const posix::OutputTarget target = posix::FindOutputTarget(mapPath_);
    if (target.kind != posix::OutputKind::Missing && target.kind != posix::OutputKind::Regular)
        throw ToolError(ExitOutput, mapPath_ + " is not a regular file");
    posix::Replacement replacement;
    int error = replacement.Create(target, false);
    // Each step runs only while `error` is 0, so the first failure is the one reported, and a map
    // not fully written and synced is not put in place. errno is taken at once, before another
    // call can change it.
    if (error == 0 && !posix::WriteAll(replacement.Fd(), text.data(), text.size())) error = errno;
    if (error == 0 && fsync(replacement.Fd()) != 0) error = errno;
    if (error == 0) error = replacement.Finish();
    if (error == 0) error = replacement.PutInPlace();
    if (error != 0)
        throw ToolError(ExitOutput, "cannot write " + mapPath_ + ": " + std::strerror(error));
}

bool RescueFiles::RemoveMade() {
    if (!made_) return false;
    // The results are ignored: if the first Save failed before its map was written, there is no
    // map to delete.
    unlink(mapPath_.c_str());
    unlink(imagePath_.c_str());
    made_ = false;
    return true;
}

}  // namespace tools

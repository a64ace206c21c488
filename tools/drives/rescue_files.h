// IMAGE and its map during a rescue read (kova read --map). IMAGE is written
// in place as tracks are read and the map is replaced whole after it, so that
// at every moment, an interruption or a crash included, the map describes
// IMAGE truthfully: what it calls read is in IMAGE. A run goes on only in the
// image its map belongs to; a new rescue makes IMAGE new and never takes over
// an existing file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/drives/rescue_map.h"

namespace tools {

class RescueFiles {
public:
    // With an existing map: reads it and IMAGE, which must exist and be as
    // long as the map says. Without one: IMAGE must not exist either. Throws
    // ToolError (ExitInput for a map or IMAGE that cannot be used, ExitOutput
    // for an IMAGE that is in the way).
    RescueFiles(std::string imagePath, std::string mapPath);
    ~RescueFiles();
    RescueFiles(const RescueFiles&) = delete;
    RescueFiles& operator=(const RescueFiles&) = delete;

    const std::string& ImagePath() const { return imagePath_; }
    const std::string& MapPath() const { return mapPath_; }
    // The map and IMAGE's bytes a run goes on from; nothing for a new rescue.
    const std::optional<Mapfile>& Map() const { return map_; }
    const std::vector<uint8_t>& ImageBytes() const { return imageBytes_; }

    // Writes `bytes` at `offset` into IMAGE (made, `imageSize` bytes long, on
    // the first call of a new rescue), puts them on the disk, then replaces
    // the map with `mapText`. Throws ToolError(ExitOutput).
    void Save(std::span<const uint8_t> bytes, uint64_t offset, uint64_t imageSize,
              const std::string& mapText);
    // Whether IMAGE and the map are there: they were, or this run made them.
    bool Holds() const { return map_.has_value() || made_; }
    // Removes IMAGE and the map when this run made them (a new rescue that
    // found nothing to keep); whether it did.
    bool RemoveMade();

private:
    void MakeImage(uint64_t size);
    void ReplaceMap(const std::string& text);

    std::string imagePath_;
    std::string mapPath_;
    std::optional<Mapfile> map_;
    std::vector<uint8_t> imageBytes_;
    int imageFd_ = -1;
    bool made_ = false;
};

}  // namespace tools

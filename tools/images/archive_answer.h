// What the jailed archive reader tells kova: the archive it read, that no
// format knew the bytes (with why a marked one refused them), or why the
// archive cannot go into a self-restoring file. The child writes it; the
// parent decodes it as input from someone else and refuses anything that
// does not describe one consistent diskette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/images/archive_image.h"

namespace tools {

struct ArchiveAnswer {
    enum Kind : uint8_t { Read = 1, NotRecognised = 2, Refused = 3 };
    Kind What = NotRecognised;
    ArchiveImage Archive;  // for Read
    std::string Text;      // the damage seen (NotRecognised, may be empty) or the refusal
};

std::vector<uint8_t> EncodeArchiveAnswer(const ArchiveAnswer& answer);

// The answer `bytes` hold, or nullopt when they hold no consistent one.
std::optional<ArchiveAnswer> DecodeArchiveAnswer(const std::vector<uint8_t>& bytes);

}  // namespace tools

// What kova info says of the FAT filesystem inside a diskette: its type,
// volume label and number of files, or why it could not be read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/output/json_writer.h"

namespace tools {

struct FatSummary {
    std::string Type;                  // "FAT12", "FAT16"
    std::optional<std::string> Label;  // the volume label, when it has one
    uint32_t Files = 0;
    std::string Damage;  // why the directories could not be read; "" when they could
};

// nullopt when the diskette holds no FAT12/FAT16 filesystem.
std::optional<FatSummary> SummarizeFat(std::span<const uint8_t> disk);

// "FAT12, label KOVATEST, 3 files"; "FAT12, damaged: ...".
std::string FatSummaryText(const FatSummary& summary);

// The value of the "filesystem" member: null, or {type, label, files, damage}.
void WriteFatSummary(JsonWriter& json, const std::optional<FatSummary>& summary);

}  // namespace tools

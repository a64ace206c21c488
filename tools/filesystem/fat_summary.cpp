/*
 * Reduces a diskette to a few facts about its FAT filesystem and renders them as a line of text or
 * a JSON value. The reading has two stages: a failed boot sector gives no summary, while a failed
 * directory tree still gives the type and the reason. Both renderers take a non-empty Damage as
 * the sign of that second case.
 */
#include "tools/filesystem/fat_summary.h"

#include "tools/filesystem/fat_reader.h"
#include "tools/filesystem/fat_volume.h"
#include "tools/output/tool_error.h"
#include "tools/output/wording.h"

namespace tools {

std::optional<FatSummary> SummarizeFat(std::span<const uint8_t> disk) {
    FatSummary summary;
    try {
        summary.Type = FatTypeName(FatVolume(disk).Layout().Type);
    } catch (const ToolError&) {
        return std::nullopt;
    }
    // Label and Files are set only after the whole tree is read, so damage leaves no partial count
    // behind.
    try {
        const FatTree tree = ReadFatTree(disk);
        summary.Label = tree.Label;
        summary.Files = tree.Files;
    } catch (const ToolError& error) {
        summary.Damage = error.what();
    }
    return summary;
}

std::string FatSummaryText(const FatSummary& summary) {
    if (!summary.Damage.empty()) return summary.Type + ", " + summary.Damage;
    return summary.Type + ", " + (summary.Label ? "label " + *summary.Label : "no label") + ", " +
           Counted(summary.Files, "file", "files");
}

void WriteFatSummary(JsonWriter& json, const std::optional<FatSummary>& summary) {
    if (!summary) {
        json.Null();
        return;
    }
    const bool read = summary->Damage.empty();
    json.BeginObject();
    json.Key("type").String(summary->Type);
    json.Key("label");
    summary->Label ? json.String(*summary->Label) : json.Null();
    json.Key("files");
    read ? json.Number(summary->Files) : json.Null();
    json.Key("damage");
    read ? json.Null() : json.String(summary->Damage);
    json.EndObject();
}

}  // namespace tools

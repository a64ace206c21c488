/*
 * Picks the format for an image output and lays out the list of formats as text, both from the
 * shared ImageFormat entries.
 */
#include "tools/commands/image_output.h"

#include "tools/output/tool_error.h"

namespace tools {

// An option outranks the suffix, so a wrong --format fails even if the suffix would do. The result
// may refer to the caller's own fallback, which must live as long.
const ImageFormat& ChooseImageFormat(const std::optional<std::string>& option,
                                     const std::string& outPath, const ImageFormat* fallback,
                                     const std::string& command) {
    if (option) {
        if (const ImageFormat* format = FindImageFormat(*option)) return *format;
        throw ToolError(ExitUsage, "--format " + *option + ": expected one of " +
                                       ImageFormatNames() + " (see " + command + " --help)");
    }
    if (const ImageFormat* format = ImageFormatOfPath(outPath)) return *format;
    if (fallback) return *fallback;
    throw ToolError(ExitUsage, "the name " + outPath + " says no format: give --format (one of " +
                                   ImageFormatNames() + ")");
}

std::string ImageFormatTable() {
    std::string text;
    for (const ImageFormat& format : ImageFormats()) {
        std::string line(format.Name);
        // Resizing pads or cuts, so suffixes start at column 10 and titles at column 28.
        line.resize(10, ' ');
        std::string suffixes;
        // Empty suffixes are skipped. The suffixes a and b give ".a .b".
        for (const std::string_view suffix : format.Suffixes)
            if (!suffix.empty()) suffixes += (suffixes.empty() ? "." : " .") + std::string(suffix);
        line += suffixes;
        line.resize(28, ' ');
        line += format.Title;
        if (format.MarksBadSectors) line += " (marks bad sectors)";
        text += line + "\n";
    }
    return text;
}

}  // namespace tools

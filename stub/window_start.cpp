/*
 * Packs a WindowStart into one comma-separated string and reads it back. Parsing takes the four
 * numbers off the front one by one and keeps the whole remainder as the path, so a path with
 * commas in it survives the round trip.
 */
#include "stub/window_start.h"

#include <charconv>

namespace stub {
namespace {

// The next decimal number of a comma-separated list.
template <typename T>
bool TakeNumber(std::string_view& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [p, error] = std::from_chars(text.data(), end, out);
    if (error != std::errc()) return false;
    // The comma is required even after the fourth number; `text` moves on only when both the
    // number and its comma were there.
    if (p == end || *p != ',') return false;
    text.remove_prefix(static_cast<std::size_t>(p + 1 - text.data()));
    return true;
}

}  // namespace

std::string FormatWindowStart(const WindowStart& start) {
    return std::to_string(start.ReportFd) + "," + std::to_string(start.StderrFd) + "," +
           std::to_string(start.ImageOffset) + "," + std::to_string(start.PasswordBaseOffset) +
           "," + start.ProgramFile;
}

std::optional<WindowStart> ParseWindowStart(std::string_view text) {
    WindowStart start;
    if (!TakeNumber(text, start.ReportFd) || !TakeNumber(text, start.StderrFd) ||
        !TakeNumber(text, start.ImageOffset) || !TakeNumber(text, start.PasswordBaseOffset))
        return std::nullopt;
    if (start.ReportFd < 0 || start.StderrFd < 0 || text.empty()) return std::nullopt;
    start.ProgramFile = std::string(text);
    return start;
}

}  // namespace stub

#include "stub/window_start.h"

#include <charconv>

namespace stub {
namespace {

// The next decimal number of a comma-separated list.
template <typename T>
bool TakeNumber(std::string_view& text, T& out, bool last) {
    const char* end = text.data() + text.size();
    const auto [p, error] = std::from_chars(text.data(), end, out);
    if (error != std::errc()) return false;
    if (last) return p == end;
    if (p == end || *p != ',') return false;
    text.remove_prefix(static_cast<std::size_t>(p + 1 - text.data()));
    return true;
}

}  // namespace

std::string FormatWindowStart(const WindowStart& start) {
    return std::to_string(start.ReportFd) + "," + std::to_string(start.StderrFd) + "," +
           std::to_string(start.ImageOffset) + "," + std::to_string(start.PasswordBaseOffset);
}

std::optional<WindowStart> ParseWindowStart(std::string_view text) {
    WindowStart start;
    if (!TakeNumber(text, start.ReportFd, false) || !TakeNumber(text, start.StderrFd, false) ||
        !TakeNumber(text, start.ImageOffset, false) ||
        !TakeNumber(text, start.PasswordBaseOffset, true))
        return std::nullopt;
    if (start.ReportFd < 0 || start.StderrFd < 0) return std::nullopt;
    return start;
}

}  // namespace stub

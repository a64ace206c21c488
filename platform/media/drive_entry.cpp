// KOVA_DRIVE_<L>=KIND[:TARGET][,FLAG...]
#include "platform/media/drive_table.h"

#include <charconv>
#include <vector>

#include "platform/media/drive.h"

namespace media {
namespace {

// The result has at least one part, even for empty text, so the caller may take front().
// Neighbouring or trailing commas give empty parts: "file:/a,,ro" becomes "file:/a", "" and "ro".
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text = text.substr(comma + 1);
    }
}

// Takes the whole text as decimal digits or fails: from_chars accepts no plus sign or leading
// space, reports a number too big for unsigned in ec, and for "80x" stops p before the end. After
// a failure out may still have changed.
bool ParseUnsigned(std::string_view text, unsigned& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

struct KindName {
    std::string_view name;
    DriveEntry::Type type;
};
// Searched by name when parsing and by type when naming, so both directions depend on this one
// table.
constexpr KindName kKinds[] = {
    {"file", DriveEntry::Type::kFile},     {"device", DriveEntry::Type::kDevice},
    {"fixed", DriveEntry::Type::kFixed},   {"cdrom", DriveEntry::Type::kCdRom},
    {"tape", DriveEntry::Type::kTape},     {"optical", DriveEntry::Type::kOptical},
    {"remote", DriveEntry::Type::kRemote}, {"alias", DriveEntry::Type::kAlias},
    {"none", DriveEntry::Type::kNone},
};

}  // namespace

std::string_view DriveEntryKindName(DriveEntry::Type type) {
    for (const KindName& k : kKinds) {
        if (k.type == type) return k.name;
    }
    return "none";
}

std::optional<DriveEntry> ParseDriveEntry(std::string_view text, std::string& error) {
    const std::vector<std::string_view> parts = SplitCommas(text);
    const std::string_view head = parts.front();
    // Only the first colon splits, so a path may hold more of them: "file:/a:b" gives kind "file"
    // and target "/a:b". A comma cannot be part of a path, because the text was split at commas
    // before.
    const auto colon = head.find(':');
    const std::string_view kind = head.substr(0, colon);
    // Tells "fixed:" from "fixed": the first has a target, though an empty one, and is refused
    // below.
    const bool hasTarget = colon != std::string_view::npos;
    const std::string_view target = hasTarget ? head.substr(colon + 1) : std::string_view{};

    DriveEntry entry;
    bool known = false;
    for (const KindName& k : kKinds) {
        if (k.name == kind) {
            entry.type = k.type;
            known = true;
        }
    }
    if (!known) {
        error = kind.empty() ? "no drive kind given" : "unknown kind '" + std::string(kind) + "'";
        return std::nullopt;
    }
    switch (entry.type) {
        case DriveEntry::Type::kFile:
        case DriveEntry::Type::kDevice:
            if (target.empty()) {
                error = std::string(kind) + ": needs a path (" + std::string(kind) + ":PATH)";
                return std::nullopt;
            }
            entry.target = target;
            break;
        case DriveEntry::Type::kAlias:
            if (target.size() != 1 || !((target[0] >= 'A' && target[0] <= 'Z') ||
                                        (target[0] >= 'a' && target[0] <= 'z'))) {
                error = "alias: needs one drive letter A to Z (alias:L)";
                return std::nullopt;
            }
            // Clearing bit 0x20 makes the letter upper case, 'b' (0x62) becoming 'B' (0x42); this
            // works only for the letters let through above.
            entry.aliasOf = static_cast<char>(target[0] & ~0x20);
            break;
        default:
            if (hasTarget) {
                error = std::string(kind) + " takes no target";
                return std::nullopt;
            }
            break;
    }

    // Flags apply from left to right, so of a repeated one the last counts: "cyl=40,cyl=80" leaves
    // 80.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view flag = parts[i];
        const auto eq = flag.find('=');
        const std::string_view name = flag.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? "" : flag.substr(eq + 1);
        unsigned n = 0;
        if (flag == "ro") {
            entry.readOnly = true;
        } else if (flag == "empty") {
            entry.empty = true;
        } else if (name == "cyl" && eq != std::string_view::npos) {
            // The range is checked on the wider n, as the cast to 16 bits would turn 65536 into 0.
            if (!ParseUnsigned(value, n) || n == 0 || n > 0xFFFF) {
                error = "cyl= needs a number of cylinders from 1 to 65535";
                return std::nullopt;
            }
            entry.cylinders = static_cast<std::uint16_t>(n);
        } else if (name == "type" && eq != std::string_view::npos) {
            // 9 is the highest DeviceType, so the cast below yields one of its enumerators; 0 is
            // valid too, as k360K.
            if (!ParseUnsigned(value, n) || n > 9) {
                error = "type= needs a device type from 0 to 9";
                return std::nullopt;
            }
            entry.deviceType = static_cast<DeviceType>(n);
        } else if (name == "faults" && eq != std::string_view::npos) {
            if (value.empty()) {
                error = "faults= needs a path";
                return std::nullopt;
            }
            entry.faultsPath = value;
        } else {
            error = flag.empty() ? "empty flag" : "unknown flag '" + std::string(flag) + "'";
            return std::nullopt;
        }
    }
    return entry;
}

}  // namespace media

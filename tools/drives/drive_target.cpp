/*
 * Turns the drive operand of a command into a DriveTarget and puts drive kinds and return codes
 * into words. A path and a letter both go through a media::DriveTable, so callers get the same
 * kind of target either way. Opening a target does not check what sort of drive it is;
 * RequireDisketteDrive does that as a separate step on the result.
 */
#include "tools/drives/drive_target.h"

#include <cctype>

#include "tools/output/tool_error.h"

namespace tools {

media::DriveTable LoadDrives() {
    std::string error;
    std::optional<media::DriveTable> table =
        media::LoadDriveTable(media::ProcessEnvironment(), media::LinuxHostDrives(), error);
    if (!table) throw ToolError(ExitUsage, error);
    return std::move(*table);
}

std::string EntryText(const media::DriveEntry& entry) {
    std::string text(media::DriveEntryKindName(entry.type));
    // Only files, devices and aliases have something to name after the colon; the other kinds
    // stand alone.
    if (entry.type == media::DriveEntry::Type::kFile ||
        entry.type == media::DriveEntry::Type::kDevice)
        text += ":" + entry.target;
    if (entry.type == media::DriveEntry::Type::kAlias) text += std::string(":") + entry.aliasOf;
    return text;
}

DriveTarget OpenDriveTarget(const std::string& operand) {
    DriveTarget target;
    // The slash alone decides: "/dev/fd0" is a path, while "fd0" goes on to the letter test and is
    // refused there.
    if (operand.find('/') != std::string::npos) {
        // A device named by its path takes the place of A: for this run, so
        // that the media log and faults work as for a letter.
        std::array<media::DriveEntry, 26> entries{};
        entries[0].type = media::DriveEntry::Type::kDevice;
        entries[0].target = operand;
        const char* log = std::getenv("KOVA_MEDIA_LOG");
        std::string error;
        std::optional<media::DriveTable> table =
            media::DriveTable::Create(entries, log ? log : "", error);
        // Create reports a failure through `error`, which becomes the message of a usage error.
        if (!table) throw ToolError(ExitUsage, error);
        target.Name = operand;
        target.Describe = operand;
        target.Drive = table->At('A');
        return target;
    }
    // Accepts "a" and "a:" but not "ab" or "a:b". The length is tested first, so operand[0] is not
    // read from an empty operand, and the cast keeps isalpha defined for negative chars.
    const bool letter = (operand.size() == 1 || (operand.size() == 2 && operand[1] == ':')) &&
                        std::isalpha(static_cast<unsigned char>(operand[0]));
    if (!letter)
        throw ToolError(ExitUsage,
                        "'" + operand + "' is neither a drive letter (a:) nor a device path");
    // Upper case gives one spelling for table lookups and messages: "b" and "B:" both become "B:".
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(operand[0])));
    const media::DriveTable table = LoadDrives();
    target.Name = std::string(1, upper) + ":";
    target.Describe = target.Name + " (" + EntryText(table.Entry(upper)) + ")";
    target.Drive = table.At(upper);
    return target;
}

// Needs a target whose Drive is set. The hint is left out for a device path, because it names a
// variable by drive letter.
void RequireDisketteDrive(const DriveTarget& target) {
    const media::DriveKind kind = target.Drive->Kind();
    if (kind == media::DriveKind::kNone) {
        ToolError error(ExitDrive, target.Subject() + " no such drive");
        if (target.IsLetter()) error.WithHint(VirtualDriveHint(target.Name[0]));
        throw error;
    }
    if (kind != media::DriveKind::kDiskette)
        throw ToolError(ExitDrive, target.Describe + ": not a diskette drive");
}

std::string VirtualDriveHint(char letter) {
    return std::string("a file can stand in for a diskette drive: KOVA_DRIVE_") + letter +
           "=file:floppy.img (see kova(1), ENVIRONMENT)";
}

// Only these two codes can come with a reason from the drive itself. If it gives none, the general
// text for the code is used.
std::string DriveStopText(media::Drive& drive, media::Code code) {
    if (code == media::code::kInvalidDrive || code == media::code::kAccessDenied) {
        std::string refusal = drive.Refusal();
        if (!refusal.empty()) return refusal;
    }
    return DriveCodeText(code);
}

std::string DriveCodeText(media::Code code) {
    switch (code) {
        case media::code::kAccessDenied:
            return "no access to the device (join the group that owns it: floppy or disk)";
        case media::code::kInvalidDrive:
            return "no such drive";
        case media::code::kWriteProtect:
            return "the diskette is write-protected";
        case media::code::kNotReady:
            return "no diskette in the drive";
        case media::code::kSectorNotFound:
            return "sector not found";
        case media::code::kReadFault:
            return "read fault";
        case media::code::kGeneralFailure:
            return "general failure";
        case media::code::kNotSupported:
            return media::kNotSupportedText;
        // A code without wording of its own is shown by number, so the user still has something to
        // look up.
        default:
            return "error " + std::to_string(code);
    }
}

}  // namespace tools

/*
 * Turns drive kinds and set-parameters commands into fixed names, with a fallback name after each
 * switch for a value outside the enumerators.
 */
#include "platform/media/drive.h"

#include "platform/media/forwarding_drive.h"

namespace media {

std::string_view DriveKindName(DriveKind kind) {
    switch (kind) {
        case DriveKind::kDiskette:
            return "diskette";
        case DriveKind::kFixed:
            return "fixed";
        case DriveKind::kCdRom:
            return "cdrom";
        case DriveKind::kTape:
            return "tape";
        case DriveKind::kOptical:
            return "optical";
        case DriveKind::kRemote:
            return "remote";
        case DriveKind::kNone:
            return "none";
    }
    return "none";
}

// The digit in the name is the command's numeric value, so kReplaceMedium (2) gives "setparams2";
// the name without a digit is left for values that are no command.
std::string_view op::SetParamsName(SetCommand command) {
    switch (command) {
        case SetCommand::kFromMedium:
            return "setparams0";
        case SetCommand::kReplaceDefault:
            return "setparams1";
        case SetCommand::kReplaceMedium:
            return "setparams2";
    }
    return "setparams";
}

}  // namespace media

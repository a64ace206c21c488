/*
 * Keeps two independent parameter sets: replacing the defaults leaves the medium's set alone, and
 * kFromMedium clears only the medium's, ignoring `params`.
 */
#include "platform/media/params_state.h"

namespace media {

void ParamsState::Set(SetCommand command, const DriveParams& params) {
    switch (command) {
        case SetCommand::kFromMedium:
            medium_.reset();
            break;
        case SetCommand::kReplaceDefault:
            defaults_ = params;
            break;
        case SetCommand::kReplaceMedium:
            medium_ = params;
            break;
    }
}

}  // namespace media

// Where the control program finds the drive behind a letter. By default the
// media layer's table for this process (KOVA_DRIVE_A .. KOVA_DRIVE_Z,
// KOVA_MEDIA_LOG), loaded on first use; tests may put another source in.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/media/drive.h"
#include "platform/media/drive_table.h"

namespace os2 {

class DriveSource {
public:
    virtual ~DriveSource() = default;
    // The drive at 'A'..'Z' (upper case); a drive of kind kNone where there is none.
    virtual std::shared_ptr<media::Drive> At(char letter) = 0;
    // The logical map of a letter: answer 0 when it is the only letter of its
    // drive, else the letter its drive is now used as (1 = A:). Returns the
    // code; `answer` holds the caller's preset and is changed only where the
    // drive answers.
    virtual media::Code LogicalMap(char letter, std::uint8_t& answer) = 0;
    // CD-ROM letters in order.
    virtual std::vector<char> CdRomLetters() = 0;
};

// A source over a media drive table.
std::shared_ptr<DriveSource> MakeTableSource(media::DriveTable table);

// Replaces the source; nullptr goes back to the process table, loaded again
// from the environment on next use. Handles already open keep their drive.
void UseDriveSource(std::shared_ptr<DriveSource> source);

// The source in use. A bad environment gives a source without drives (every
// letter answers "no drive") and one line on standard error naming the fault.
std::shared_ptr<DriveSource> Drives();

}  // namespace os2

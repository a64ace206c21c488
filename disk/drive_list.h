// The drive list of the main dialog: the letters that can take the image.
#pragma once

namespace os2 {

inline constexpr unsigned short DriveListId = 113;

// Fills list box 113 of DialogWindow with A: and every other letter that
// holds or can hold a removable diskette (not a second letter of a drive, a
// CD-ROM, fixed disk, tape, optical or network drive, nor one with more than
// 80 cylinders), then selects the first entry.
void ListDisketteDrives();

}  // namespace os2

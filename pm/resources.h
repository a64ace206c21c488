// The window restorer's resources: the main dialog (100), the file-name
// dialog (4097), the confirmation dialog (4099), the problem box (4103) and
// the icons 100 and 116.
#pragma once

#include <cstdint>

namespace os2 {

inline constexpr uint16_t MainDialogId = 100;
inline constexpr uint16_t FileNameDialogId = 4097;
inline constexpr uint16_t ConfirmDialogId = 4099;
inline constexpr uint16_t ProblemBoxId = 4103;
inline constexpr uint16_t ProblemTextId = 4104;
inline constexpr uint16_t DisketteIconId = 100;
inline constexpr uint16_t RestoreIconId = 116;

// The title of the main dialog: the product word and the maker's notice.
extern const char* const MainDialogTitle;

// Registers the four dialog templates and the two icons with the window
// system; called once at start-up.
void RegisterRestorerResources();

}  // namespace os2

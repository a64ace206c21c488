// The image's texts by fixed index. Both restorers address the same table, so
// one image carries one wording for both.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace image {

// Indices of the message table.
enum MessageIndex : uint16_t {
    MsgDiskettePrompt = 0,  // format: %s = DriveName
    MsgNotRemovable = 1,
    MsgWriteError = 2,
    MsgInterrupted = 3,
    MsgWriteProtected = 4,
    MsgSystemErrorNumber = 5,
    MsgBanner1 = 6,
    MsgBanner2 = 7,
    MsgBanner3 = 8,
    MsgBanner4 = 9,
    MsgBanner5 = 10,
    MsgHelpFirst = 11,   // help lines 11 to 22
    MsgHelpFormat = 14,  // replaced in place by MsgHelpFormatShort for the window help
    MsgHelpQuickStart = 19,
    MsgHelpLast = 22,
    MsgUsageNoPercent = 23,
    MsgHelpFormatShort = 24,
    MsgLabelHeading = 30,
    MsgUserMessageHeading = 31,
    MsgReferencesHeading = 32,
    MsgSuccess = 33,
    MsgFormatBeforeUse = 34,
    MsgPrinterPort1 = 35,  // device names of the printer ports
    MsgPrinterPort2 = 36,
    MsgPrinterPort3 = 37,
    MsgMessagePrinting = 38,
    MsgReferencePrinting = 39,
    MsgLabelPrinting = 40,
    MsgPrinterPrompt = 41,
    MsgInvalidPasswordDos = 43,
    MsgCannotOpen = 44,  // format: %s = print target
    MsgPrinterNotReady = 45,
    MsgWorking = 46,
    MsgInvalidPassword = 47,
    MsgPasswordPrompt = 48,
    MsgPrefixed = 49,  // format: %s %s
    MsgReplaceQuestion = 50,
    MsgOutputExists = 51,
    MsgEnterFileName = 52,
    MsgPrefixedLine = 53,  // format: %s %s
    MsgFormatError = 54,
    MsgFormattingNotice = 55,
    MsgVolumeFull = 56,
    MsgNotReady = 57,
    MsgLetterNotCurrent = 58,
    MsgInvalidDrive = 59,
    MsgConfirmStop1 = 60,
    MsgConfirmStop2 = 61,
    MsgConfirmReplace1 = 62,
    MsgConfirmReplace2 = 63,
    MsgSecondLetter = 64,
    MsgChecksumLine = 65,  // format: %s %04X %04X
    MessageIndexCount = 66,
};

// The texts of record 128 by index; null until the record is parsed.
extern char** MessageTable;

// Text of entry `index`, or "" when the table has no such entry.
const char* Message(uint16_t index);

// The largest field width or precision a format entry may give: more is
// never needed on a screen or a printed line, and an image could otherwise
// make a restorer format hundreds of megabytes.
inline constexpr unsigned MaxFormatWidth = 255;

// Conversions that a format entry may hold, in order: 's' a string, 'u' an
// unsigned number, 'X' a 16-bit number in hexadecimal. Flags, width and
// precision up to MaxFormatWidth are allowed; '*', 'n' and length modifiers
// other than 'l' are not.
bool FormatHasConversions(const char* format, const char* kinds);

// Formats a text of the image with arguments whose kinds the caller states.
// A text whose conversions are not exactly those kinds is never handed to
// printf: it is copied as it stands. Always NUL-terminates within `size`.
// Numbers are passed as unsigned int ('u' takes unsigned long: pass one).
int FormatImageText(char* out, std::size_t size, const char* format, const char* kinds, ...);
int FormatImageTextV(char* out, std::size_t size, const char* format, const char* kinds,
                     va_list args);

// The expected conversions of the table's format entries, or null when the
// entry is not used as a format.
const char* ExpectedConversions(uint16_t index);

// Printer device names the restorers accept from entries 35 to 37: the ports
// lpt1 to lpt3 and prn, in any case, with an optional trailing colon. An
// image must not be able to name an ordinary file there.
bool IsPrinterDeviceName(const char* name);

// Copies entry `from` over the storage of entry `to` (the window help puts
// entry 24 over entry 14); a longer text is cut to the space entry `to` has.
void CopyMessageOver(uint16_t to, uint16_t from);

}  // namespace image

// How the restorer talks to the user and to a printer: prefixed messages,
// error reports with their site codes, speaker tones, the diskette and
// password prompts, and printing a text of the label record.
#pragma once

#include <cstdint>

namespace dos {

// Writes message `index` to standard output as a prefixed message: message
// 49 ("\n%s %s\n") with MessagePrefix and the message.
void PrintPrefixed(uint16_t index);

// Reports a failed call at a site; code 0 reports nothing.
void ReportFailure(uint16_t code, uint16_t site);

void PlayTone(uint32_t frequency, uint32_t milliseconds);
void WaitMilliseconds(uint32_t milliseconds);

enum class DisketteAnswer { GoOn, Stop };
DisketteAnswer AskForDiskette();

// Reads at most size - 1 characters, echoing '*', and terminates the text.
void ReadPassword(char* buffer, uint16_t size);

enum PrintKind : uint8_t { PrintLabel = 1, PrintReferences = 2, PrintMessage = 3 };
void PrintText(uint8_t kind);

// Site codes of the error reports.
namespace site {
inline constexpr uint16_t RestoreEndSetDefault = 12;
inline constexpr uint16_t RestoreEndSetFromMedium = 14;
inline constexpr uint16_t FormatRecoverySetTarget = 51;
inline constexpr uint16_t FormatRecoverySetDefault = 52;
inline constexpr uint16_t DriveCheckQuery = 68;
inline constexpr uint16_t WriterDefaultQuery = 74;
inline constexpr uint16_t ImageRead = 82;
inline constexpr uint16_t SetImageParams = 128;
}  // namespace site

}  // namespace dos

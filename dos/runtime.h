// The small run-time library the restorer is linked with: output streams,
// standard input as a stream, files and devices opened as streams, the C
// library's error number and its texts, and the clock in milliseconds. All of
// it works through the DOS services (interrupt 21h).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace dos {

inline constexpr int StdOut = 1;
inline constexpr int StdErr = 2;

// Writes text unchanged to standard output or standard error (unbuffered).
void RtPuts(int stream, const char* text);
// The program's own formats only.
void RtPrintf(int stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A text of the image used as a format with arguments of the stated kinds
// (see image::FormatImageText); a text with other conversions is written as
// it stands.
void RtPrintImage(int stream, const char* format, const char* kinds, ...);

// Standard input as a stream: discards what the stream holds, then reads one
// character of the next line (EOF as -1).
void RtDiscardInput();
int RtReadLineChar();

// A file or device opened as a stream. Modes: "wb" create for writing,
// untranslated; "ab" append, untranslated, created when missing; "w" create
// for writing in text mode (every LF goes out as CR LF).
struct RtStream {
    uint16_t Handle = 0;
    bool Text = false;
};
RtStream* RtOpen(const char* name, const char* mode);
// Bytes of the caller's data written (in text mode, counting the caller's
// bytes, not the added CRs).
std::size_t RtWrite(RtStream* stream, const void* data, std::size_t length);
void RtClose(RtStream* stream);

// The library's error number, set by a failed open, and its text.
extern int RtErrno;
const char* RtErrorText(int number);

// Date and time combined into milliseconds since 1970, in 32-bit arithmetic
// (it wraps; compare differences only).
uint32_t RtClockMilliseconds();

}  // namespace dos

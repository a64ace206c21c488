/*
 * Supplies the small console and file library that the restorer uses, built on DOS interrupt 21h.
 * Output of every kind ends in WriteHandle, which passes it on at once without buffering. Console
 * input is kept a line at a time in InputBuffer, shared by RtReadLineChar and RtDiscardInput.
 * Files go through RtOpen, RtWrite and RtClose, and the stream remembers whether line ends are to
 * be expanded.
 */
#include "dos/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/message_table.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"

namespace dos {

// Set when RtOpen fails and not cleared when it succeeds, so it is meaningful only after a
// failure.
int RtErrno = 0;

namespace {

// Writes through function 40h; a stream of the console writes at once.
uint16_t WriteHandle(uint16_t handle, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        // The count must fit the 16-bit CX: 100000 bytes go out as 65520 and then 34480.
        const std::size_t piece = std::min<std::size_t>(length - done, 0xFFF0);
        Registers r;
        r.AX = 0x4000;
        r.BX = handle;
        r.CX = static_cast<uint16_t>(piece);
        const FarAddress a = LendBuffer(const_cast<uint8_t*>(bytes + done), piece);
        r.DS = SegmentOf(a);
        r.DX = OffsetOf(a);
        Int21h(r);
        if (r.Carry) break;
        done += r.AX;
        // DOS reports a full disk as a short count without the carry flag, so going on would be
        // pointless.
        if (r.AX < piece) break;
    }
    return static_cast<uint16_t>(done > 0xFFFF ? 0xFFFF : done);
}

// Error numbers of the library, as it maps the DOS codes of a failed open.
int ErrnoOfDosCode(uint16_t code) {
    switch (code) {
        case 2:
        case 3:
            return 2;  // ENOENT
        case 4:
            return 24;  // EMFILE
        case 5:
            return 13;  // EACCES
        case 6:
            return 9;  // EBADF
        default:
            return 22;  // EINVAL
    }
}

// Standard input's stream buffer: one line of the console at a time.
std::string InputBuffer;
// Index of the next unread character; at the buffer's size, the next call reads from DOS.
std::size_t InputPosition = 0;

void FormatAndWrite(int stream, const char* format, const char* kinds, va_list args) {
    char small[1024];
    va_list again;
    // Formatting consumes args, so a copy is taken first for the second pass of a long text.
    va_copy(again, args);
    const int n = image::FormatImageTextV(small, sizeof small, format, kinds, args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        RtPuts(stream, small);
    } else if (n > 0) {
        // n leaves out the terminator: a text of 1024 characters does not fit the small buffer and
        // gets 1025 bytes here.
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        image::FormatImageTextV(big.data(), big.size(), format, kinds, again);
        RtPuts(stream, big.c_str());
    }
    va_end(again);
}

}  // namespace

void RtPuts(int stream, const char* text) {
    WriteHandle(static_cast<uint16_t>(stream), text, std::strlen(text));
}

// Writes exactly the formatted length. A negative result from vsnprintf writes nothing.
void RtPrintf(int stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        WriteHandle(static_cast<uint16_t>(stream), small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        WriteHandle(static_cast<uint16_t>(stream), big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(args);
}

void RtPrintImage(int stream, const char* format, const char* kinds, ...) {
    va_list args;
    va_start(args, kinds);
    FormatAndWrite(stream, format, kinds, args);
    va_end(args);
}

// Drops only what was already read from DOS, such as the rest of an earlier line, so that a stale
// answer is not taken for a new prompt.
void RtDiscardInput() {
    InputBuffer.clear();
    InputPosition = 0;
}

// Returns the next character as 0 to 255, or -1 when the read fails or gives no bytes.
int RtReadLineChar() {
    if (InputPosition >= InputBuffer.size()) {
        // Fill the stream from handle 0: the console gives one line per read.
        uint8_t raw[256];
        Registers r;
        r.AX = 0x3F00;
        r.BX = 0;
        r.CX = sizeof raw;
        const FarAddress a = LendBuffer(raw, sizeof raw);
        r.DS = SegmentOf(a);
        r.DX = OffsetOf(a);
        Int21h(r);
        if (r.Carry || r.AX == 0) return -1;
        // Text mode: CR LF becomes LF.
        InputBuffer.clear();
        for (uint16_t i = 0; i < r.AX; ++i)
            if (raw[i] != '\r') InputBuffer += static_cast<char>(raw[i]);
        InputPosition = 0;
        // A read holding nothing but carriage returns still counts as an entered line.
        if (InputBuffer.empty()) return '\n';
    }
    return static_cast<unsigned char>(InputBuffer[InputPosition++]);
}

// A mode starting with a appends; any other first letter creates or empties the file, so there is
// no mode for reading. The caller owns the stream and ends it with RtClose.
RtStream* RtOpen(const char* name, const char* mode) {
    const bool append = mode[0] == 'a';
    const bool text = std::strchr(mode, 'b') == nullptr;
    const FarAddress a = LendBuffer(const_cast<char*>(name), std::strlen(name) + 1);
    Registers r;
    if (append) {
        r.AX = 0x3D01;  // open for writing
        r.DS = SegmentOf(a);
        r.DX = OffsetOf(a);
        Int21h(r);
    }
    // An append creates the file only after error 2, file not found. Creating after another error
    // could empty an existing file.
    if (!append || (r.Carry && r.AX == 2)) {
        r = Registers{};
        r.AX = 0x3C00;  // create (truncate)
        r.CX = 0;
        r.DS = SegmentOf(a);
        r.DX = OffsetOf(a);
        Int21h(r);
    }
    if (r.Carry) {
        RtErrno = ErrnoOfDosCode(r.AX);
        return nullptr;
    }
    const uint16_t handle = r.AX;
    if (append) {
        Registers s;
        s.AX = 0x4202;  // to the end
        s.BX = handle;
        Int21h(s);
    }
    auto* stream = new RtStream;
    stream->Handle = handle;
    stream->Text = text;
    return stream;
}

// Returns the count of source bytes, not of bytes sent: in text mode "a\nb" sends 4 bytes and
// returns 3.
std::size_t RtWrite(RtStream* stream, const void* data, std::size_t length) {
    if (!stream) return 0;
    if (!stream->Text) return WriteHandle(stream->Handle, data, length);
    // Text mode: each LF goes out as CR LF.
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        const void* lf = std::memchr(bytes + done, '\n', length - done);
        const std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - bytes) : length;
        if (end > done) {
            const std::size_t n = WriteHandle(stream->Handle, bytes + done, end - done);
            done += n;
            if (done < end) return done;
        }
        if (!lf) break;
        static const char crlf[] = "\r\n";
        // The LF is counted only once both bytes are out.
        if (WriteHandle(stream->Handle, crlf, 2) < 2) return done;
        ++done;
    }
    return done;
}

// Accepts null. The stream is deleted whatever DOS answers, so it must not be used again.
void RtClose(RtStream* stream) {
    if (!stream) return;
    Registers r;
    r.AX = 0x3E00;
    r.BX = stream->Handle;
    Int21h(r);
    delete stream;
}

// The texts are constants, so the caller never frees them.
const char* RtErrorText(int number) {
    switch (number) {
        case 0:
            return "Error 0";
        case 2:
            return "No such file or directory";
        case 9:
            return "Bad file number";
        case 12:
            return "Not enough memory";
        case 13:
            return "Permission denied";
        case 22:
            return "Invalid argument";
        case 24:
            return "Too many open files";
        case 28:
            return "No space left on device";
        default:
            return "Unknown error";
    }
}

// The result wraps about every 49.7 days, so only unsigned differences are useful. It advances in
// steps of 10 ms at the finest, as DOS gives hundredths of a second.
uint32_t RtClockMilliseconds() {
    Registers date;
    date.AX = 0x2A00;
    Int21h(date);
    Registers time;
    time.AX = 0x2C00;
    Int21h(time);
    // Days since 1970 from the civil date.
    int y = date.CX;
    const unsigned m = date.DH();
    const unsigned d = date.DL();
    // Years are counted from March, so that a leap day falls at the end. 1 January 1970 becomes
    // year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives day 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const uint32_t days = static_cast<uint32_t>(era * 146097 + static_cast<int>(doe) - 719468);
    const uint32_t seconds = days * 86400u + time.CH() * 3600u + time.CL() * 60u + time.DH();
    return seconds * 1000u + time.DL() * 10u;
}

}  // namespace dos

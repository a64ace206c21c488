// The PC's character devices as the DOS layer drives them: the keyboard, the
// screen, the speaker and the parallel ports. The machine holds one of each;
// the host versions sit on platform/host, tests put in their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dos {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // A key can be read without waiting; also true once the input has ended,
    // so that the next read reports the end.
    virtual bool KeyWaiting() = 0;
    // The next key byte (an extended key as 0 and then its scan code), or -1
    // when the input has ended.
    virtual int ReadKey() = 0;
    // The next line as typed (echoed and edited where a person types it),
    // in code page 850 and without its line end; false when the input has
    // ended.
    virtual bool ReadLine(std::string& line) = 0;
};

class Screen {
public:
    virtual ~Screen() = default;
    // Writes code page 850 bytes to standard output (1) or standard error (2).
    virtual void Write(int stream, const uint8_t* bytes, std::size_t length) = 0;
};

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // The speaker sounded `hertz` for `milliseconds`: plays the tone (and
    // returns when it has ended) or records it.
    virtual void Tone(uint32_t hertz, uint32_t milliseconds) = 0;
};

// An open parallel port or printer.
class PrinterStream {
public:
    virtual ~PrinterStream() = default;
    // Bytes accepted.
    virtual std::size_t Write(const uint8_t* bytes, std::size_t length) = 0;
};

class ParallelPorts {
public:
    virtual ~ParallelPorts() = default;
    // The BIOS status byte of port 0..2 (lpt1..lpt3): bit 7 not busy, 5 out
    // of paper, 4 selected, 3 I/O error, 0 time-out.
    virtual uint8_t Status(int port) = 0;
    // Opens port 0..2 for output, as a print job of this title where the
    // printer is a print queue; null when it cannot be opened.
    virtual std::unique_ptr<PrinterStream> Open(int port, const std::string& title) = 0;
};

}  // namespace dos

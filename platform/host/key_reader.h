// Keys from standard input. From a terminal: raw mode (no echo, no line editing; Ctrl-C still
// interrupts), with arrow and function keys turned into their PC scan codes. From a pipe or a
// file: every byte is a key as it is (ASCII = the byte), so tests can script keys; an extended
// key is then the two bytes 0 and its scan code. From both, CR, LF and CR LF are each one
// Enter, for a key and for a line alike.
#pragma once

#include "platform/host/keys.h"

#include <memory>
#include <optional>
#include <string>

namespace host {

class KeyReader {
public:
    virtual ~KeyReader() = default;
    // A key can be read without waiting.
    virtual bool KeyWaiting() = 0;
    // The next key; nothing at the end of the input. Enter (CR, LF or CR LF) is 0Dh with scan
    // code 1Ch.
    virtual std::optional<Key> ReadKey() = 0;
    // The next line as the user types it, without its line end (CR, LF or CR LF); nothing at
    // the end of the input. A terminal stays raw: the line is echoed here, Backspace takes
    // back a character, and extended and control keys are left out.
    virtual std::optional<std::string> ReadLine() = 0;
    // Drops keys typed ahead on a terminal. Scripted input is kept: it is all typed ahead.
    virtual void DiscardPending() = 0;
};

// Reads from this descriptor (standard input: 0); restores the terminal when destroyed.
std::unique_ptr<KeyReader> CreateKeyReader(int fd);

}  // namespace host

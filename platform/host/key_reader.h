// Keys from standard input. From a terminal: raw mode (no echo, no line editing; Ctrl-C still
// interrupts), with arrow and function keys turned into their PC scan codes. From a pipe or a
// file: every byte is a key as it is (ASCII = the byte), so tests can script keys; Enter is
// then "\r", and an extended key is the two bytes 0 and its scan code.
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
    // The next key; nothing at the end of the input.
    virtual std::optional<Key> ReadKey() = 0;
    // The next line as the user types it (echoed, with line editing on a terminal), without
    // its line end; nothing at the end of the input.
    virtual std::optional<std::string> ReadLine() = 0;
    // Drops keys typed ahead on a terminal. Scripted input is kept: it is all typed ahead.
    virtual void DiscardPending() = 0;
};

// Reads from this descriptor (standard input: 0); restores the terminal when destroyed.
std::unique_ptr<KeyReader> CreateKeyReader(int fd);

}  // namespace host

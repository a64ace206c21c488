// The diskette prompt and the password line.
#include <cctype>

#include "dos/console_dialogue.h"
#include "dos/dos_state.h"
#include "dos/runtime.h"
#include "image/message_table.h"
#include "platform/dos/interrupts.h"

namespace dos {
namespace {

// Function 08h waits for a key. An extended key arrives as 0, and the next call gives its scan
// code.
uint8_t ReadKeyNoEcho() {
    Registers r;
    r.AX = 0x0800;
    Int21h(r);
    return r.AL();
}

bool KeyWaiting() {
    Registers r;
    r.AX = 0x0B00;
    Int21h(r);
    return r.AL() != 0;
}

bool IsLetter(uint8_t key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

}  // namespace

// The drive letter lives in DriveName, so a letter typed here is what the caller checks and writes
// to afterwards.
DisketteAnswer AskForDiskette() {
    for (;;) {
        // Runs again after each typed letter, so that b is shown and stored as B.
        DriveName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(DriveName[0])));
        RtPrintImage(StdErr, image::Message(image::MsgDiskettePrompt), "s", DriveName);
        for (;;) {
            const uint8_t key = ReadKeyNoEcho();
            if (key == 13) return DisketteAnswer::GoOn;
            if (key == 27) {
                PrintPrefixed(image::MsgInterrupted);
                // EndOfRestore tests this flag to leave out the diskette error texts.
                EscapePressed = 1;
                return DisketteAnswer::Stop;
            }
            if (IsLetter(key)) {
                DriveName[0] = static_cast<char>(key);
                break;  // the prompt is written again with the new letter
            }
            // Anything else (an extended key's 0 among them): the next key.
        }
    }
}

// Reads keys until Enter and shows a star for each one stored. The size counts the terminator and
// must be at least 1: with 0 the capacity would wrap to 65535. Enter alone gives an empty text.
void ReadPassword(char* buffer, uint16_t size) {
    RtDiscardInput();
    const uint16_t capacity = static_cast<uint16_t>(size - 1);
    uint16_t position = 0;
    auto backspace = [&] {
        if (position == 0) return;
        RtPuts(StdOut, "\b \b");
        --position;
        // Blanks the deleted character. The next key or the terminator overwrites this position.
        buffer[position] = ' ';
    };
    for (;;) {
        while (!KeyWaiting()) {
        }
        const uint8_t key = ReadKeyNoEcho();
        if (key == 13) {
            buffer[position] = '\0';
            return;
        }
        if (key == 8) {
            backspace();
            continue;
        }
        if (key == 0) {
            // An extended key: Left acts as Backspace, any other is refused.
            if (ReadKeyNoEcho() == 0x4B) backspace();
            else PlayTone(100, 100);
            continue;
        }
        // A full buffer refuses the key with a tone, which leaves room for the terminator: a size
        // of 9 takes 8 characters.
        if (position < capacity) {
            RtPuts(StdOut, "*");
            buffer[position++] = static_cast<char>(key);
        } else {
            PlayTone(100, 100);
        }
    }
}

}  // namespace dos

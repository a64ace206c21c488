// Console functions 08h and 0Bh, the console's handles 0 to 2, and the
// clock functions 2Ah and 2Ch.
#include <cstring>
#include <string>

#include "platform/dos/console.h"
#include "platform/dos/services.h"

namespace dos {

bool DosConsoleStatus(Machine& m) { return m.Keys().KeyWaiting(); }

uint8_t DosConsoleInput(Machine& m) {
    const int key = m.Keys().ReadKey();
    // Ctrl-C ends the program through the break handler; so does the end of
    // the keyboard input, which no answer can follow.
    if (key < 0 || key == 0x03) {
        m.Break();
        return 0x03;
    }
    return static_cast<uint8_t>(key);
}

ClockTime DosGetDate(Machine& m) { return m.Time().Read(false); }

ClockTime DosGetTime(Machine& m) {
    const ClockTime t = m.Time().Read(true);
    m.Speaker().TimeRead(m.Time().Count());
    return t;
}

namespace {

void Echo(Machine& m, const char* text) {
    if (m.Keys().Interactive())
        m.Display().Write(1, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// A line typed at the console, with the editing DOS offers: Backspace takes
// back the last character, an extended key is dropped, Enter ends the line,
// which then ends in CR LF.
void ReadConsoleLine(Machine& m, std::string& line) {
    for (;;) {
        const int key = m.Keys().ReadKey();
        if (key < 0) return;  // the input has ended: what was typed, or nothing
        if (key == 0x03) {
            m.Break();
            return;
        }
        if (key == '\r' || key == '\n') {
            line += "\r\n";
            Echo(m, "\n");
            return;
        }
        if (key == 0x08) {
            if (!line.empty()) {
                line.pop_back();
                Echo(m, "\b \b");
            }
            continue;
        }
        if (key == 0x00) {
            m.Keys().ReadKey();
            continue;
        }
        line += static_cast<char>(key);
        const char echo[2] = {static_cast<char>(key), 0};
        Echo(m, echo);
    }
}

}  // namespace

uint16_t ConsoleRead(Machine& m, std::span<uint8_t> buffer, uint16_t& got) {
    if (m.PendingLine.empty()) ReadConsoleLine(m, m.PendingLine);
    const std::size_t n = std::min(buffer.size(), m.PendingLine.size());
    std::memcpy(buffer.data(), m.PendingLine.data(), n);
    m.PendingLine.erase(0, n);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t ConsoleWrite(Machine& m, uint16_t handle, std::span<const uint8_t> data,
                      uint16_t& written) {
    m.Display().Write(handle == 2 ? 2 : 1, data.data(), data.size());
    written = static_cast<uint16_t>(data.size());
    return 0;
}

}  // namespace dos

// Console functions 08h and 0Bh, the console's handles 0 to 2, and the
// clock functions 2Ah and 2Ch.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dos/console.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/services.h"
#include "platform/host/stop_signals.h"

namespace dos {

bool DosConsoleStatus(Machine& m) {
    if (m.Keys().KeyWaiting()) return true;
    // A program that polls for a key spins on this call: give the processor
    // back for a moment, as DOS does when it is idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

uint8_t DosConsoleInput(Machine& m) {
    const int key = m.Keys().ReadKey();
    // Ctrl-C ends the program through the break handler; so do a stop signal
    // that ended the wait and the end of the keyboard input, which no answer
    // can follow.
    if (key < 0) {
        if (const int signal = host::TakeStopSignal()) m.Break(BreakReason::Signal, signal);
        else m.Break(BreakReason::InputEnded);
        return 0x03;
    }
    if (key == 0x03) {
        m.Break(BreakReason::CtrlC);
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

// A read of handle 0 takes one typed line, which then ends in CR LF as DOS
// gives it; the rest of a line longer than the read waits for the next read.
// The end of the input ends the program as Ctrl-C does: no answer can come.
uint16_t ConsoleRead(Machine& m, std::span<uint8_t> buffer, uint16_t& got) {
    if (m.PendingLine.empty()) {
        std::string line;
        if (!m.Keys().ReadLine(line)) {
            if (const int signal = host::TakeStopSignal()) m.Break(BreakReason::Signal, signal);
            else m.Break(BreakReason::InputEnded);
            got = 0;
            return 0;
        }
        m.PendingLine = line + "\r\n";
    }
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

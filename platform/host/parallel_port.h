// Parallel ports LPT1..LPT3: KOVA_LPT1..KOVA_LPT3 name a file or device (default /dev/lp0..2),
// or a CUPS queue: cups:QUEUE, or cups: for the CUPS default destination.
#pragma once

#include "platform/host/environment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// 1..3 for "lpt1".."lpt3" and 1 for "prn" (any letter case, an optional trailing ':'); nothing
// for any other name, so that only printer device names reach a port.
std::optional<int> PrinterPortNumber(std::string_view name);

// What is behind port 1..3: the path of KOVA_LPTn, a file (created when printed to) unless it
// names an existing device, or the CUPS queue of KOVA_LPTn=cups:QUEUE; by default the device
// /dev/lp0..2, which is never created, or the CUPS default destination when that device does
// not exist and CUPS has a default destination.
struct PrinterPort {
    std::string path;
    bool mayCreate = false;
    std::optional<std::string> cupsQueue;  // "" = the CUPS default destination
};
PrinterPort PortFor(int port, const Environment& env);

// BIOS printer status bits (the status byte of interrupt 17h, function 02h).
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;
inline constexpr std::uint8_t kPrinterAck = 0x40;
inline constexpr std::uint8_t kPrinterPaperOut = 0x20;
inline constexpr std::uint8_t kPrinterSelected = 0x10;
inline constexpr std::uint8_t kPrinterIoError = 0x08;
inline constexpr std::uint8_t kPrinterTimeout = 0x01;
// What a file or a ready printer answers.
inline constexpr std::uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;

// The BIOS status from the port's status register as the lp driver reports it (LPGETSTATUS):
// busy is inverted in the register already, acknowledge and error are active low.
std::uint8_t BiosPrinterStatus(std::uint8_t lpStatus);

// The printer's status: a file is always ready (also one still to be created); a device is
// asked; a device that is missing or cannot be opened answers I/O error and time-out.
std::uint8_t PrinterStatus(const PrinterPort& port);

// Opens a port for printing: a file is appended to (created when missing), a device written.
// Returns a descriptor, or -1 with errno set (EINVAL for a CUPS queue: see OpenPrinterJob).
int OpenPrinter(const PrinterPort& port);

}  // namespace host

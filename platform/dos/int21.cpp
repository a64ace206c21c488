// Interrupt 21h: unpacks the registers, calls the typed service and packs the
// results and the carry flag.
#include <cstring>

#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/services.h"
#include "platform/host/stop_signals.h"

namespace dos {
namespace {

void Succeed(Registers& r) { r.Carry = false; }

// ExtendedError keeps its value through later successful calls, since Succeed does not touch it.
// Function 59h can therefore still report this failure afterwards.
void Fail(Machine& m, Registers& r, uint16_t code) {
    r.Carry = true;
    r.AX = code;
    m.ExtendedError = code;
}

// Stores a service's code: 0 clears the carry, anything else fails the call.
bool Done(Machine& m, Registers& r, uint16_t code) {
    // On failure AX already holds the error code, so callers store their own results only when
    // this returns true. On success AX is left for them to set.
    if (code != 0) {
        Fail(m, r, code);
        return false;
    }
    Succeed(r);
    return true;
}

FarAddress DsDx(const Registers& r) { return MakeFar(r.DS, r.DX); }

// Copies the packet at DS:DX in, runs the service and copies it back.
template <typename Packet, typename Service>
void WithPacket(Machine& m, Registers& r, bool copyBack, Service service) {
    // The whole packet must be reachable before any of it is read; otherwise the service is not
    // run at all.
    uint8_t* bytes = FarBytes(DsDx(r), sizeof(Packet));
    if (!bytes) {
        Fail(m, r, error::InvalidData);
        return;
    }
    Packet packet;
    std::memcpy(packet.Bytes, bytes, sizeof packet.Bytes);
    const uint16_t code = service(packet);
    // The copy back happens before the code is looked at, so a packet the service filled in
    // reaches the program even when the call fails.
    if (copyBack) std::memcpy(bytes, packet.Bytes, sizeof packet.Bytes);
    if (Done(m, r, code)) r.AX = 0;
}

void GenericBlockIoctl(Machine& m, Registers& r) {
    const uint8_t drive = r.BL();
    if (r.CH() != IoctlCategoryDisk) {
        Fail(m, r, error::InvalidFunction);
        return;
    }
    // Only the get-parameters and format calls copy their packet back. For the others, whatever
    // the service changes in its copy of the packet is dropped.
    switch (r.CL()) {
        case MinorGetDeviceParams:
            WithPacket<DEVICEPARAMS>(
                m, r, true, [&](DEVICEPARAMS& p) { return DosGetDeviceParams(m, drive, p); });
            break;
        case MinorSetDeviceParams:
            WithPacket<DEVICEPARAMS>(
                m, r, false, [&](DEVICEPARAMS& p) { return DosSetDeviceParams(m, drive, p); });
            break;
        case MinorReadTrack:
            WithPacket<RWBLOCK>(m, r, false, [&](RWBLOCK& p) { return DosReadTrack(m, drive, p); });
            break;
        case MinorWriteTrack:
            WithPacket<RWBLOCK>(m, r, false,
                                [&](RWBLOCK& p) { return DosWriteTrack(m, drive, p); });
            break;
        case MinorFormatTrack:
            WithPacket<FVBLOCK>(m, r, true,
                                [&](FVBLOCK& p) { return DosFormatTrack(m, drive, p); });
            break;
        default:
            Fail(m, r, error::InvalidFunction);
            break;
    }
}

void DeviceControl(Machine& m, Registers& r) {
    // Subfunction 00h takes a file handle in BX, while the others take a drive number in BL. The
    // results also differ in place: DX for 00h, AX for 08h and AL for 0Eh.
    switch (r.AL()) {
        case 0x00: {
            uint16_t info = 0;
            if (Done(m, r, DosDeviceInfo(m, r.BX, info))) r.DX = info;
            break;
        }
        case 0x08: {
            uint8_t fixed = 0;
            if (Done(m, r, DosRemovableQuery(m, r.BL(), fixed))) r.AX = fixed;
            break;
        }
        case 0x0D:
            GenericBlockIoctl(m, r);
            break;
        case 0x0E: {
            uint8_t mapped = 0;
            if (Done(m, r, DosLogicalDriveMap(m, r.BL(), mapped))) r.SetAL(mapped);
            break;
        }
        default:
            Fail(m, r, error::InvalidFunction);
            break;
    }
}

void ReadOrWrite(Machine& m, Registers& r, bool write) {
    // The full CX bytes are checked for both directions before the service runs, so the span never
    // reaches past the range that was asked for.
    uint8_t* bytes = FarBytes(DsDx(r), r.CX);
    if (!bytes) {
        Fail(m, r, error::InvalidAccess);
        return;
    }
    uint16_t count = 0;
    const uint16_t code = write
                              ? DosWriteFile(m, r.BX, std::span<const uint8_t>(bytes, r.CX), count)
                              : DosReadFile(m, r.BX, std::span<uint8_t>(bytes, r.CX), count);
    // A count below CX comes back with the carry clear, so a short read or a full volume is
    // visible only in AX.
    if (Done(m, r, code)) r.AX = count;
}

void OpenOrCreate(Machine& m, Registers& r, bool create) {
    const char* name = FarString(DsDx(r));
    if (!name) {
        Fail(m, r, error::PathNotFound);
        return;
    }
    uint16_t handle = 0;
    // The two functions take their extra argument from different registers: create reads the
    // attributes from CX, open reads the access mode from AL.
    const uint16_t code =
        create ? DosCreateFile(m, name, r.CX, handle) : DosOpenFile(m, name, r.AL(), handle);
    if (Done(m, r, code)) r.AX = handle;
}

}  // namespace

// AH picks the service. Functions 08h, 0Bh, 2Ah, 2Ch, 30h, 33h and 59h leave the carry flag as it
// was, so a caller must not test it after them. If the machine's OnBreak returns after a stop
// signal, the requested service still runs.
void Int21h(Registers& r) {
    Machine& m = ActiveMachine();
    // A stop signal breaks at the next service call, as Ctrl-C does when
    // break checking is on.
    if (const int signal = host::TakeStopSignal()) m.Break(BreakReason::Signal, signal);
    switch (r.AH()) {
        case 0x08:
            r.SetAL(DosConsoleInput(m));
            break;
        case 0x0B:
            r.SetAL(DosConsoleStatus(m) ? 0xFF : 0x00);
            break;
        case 0x2A: {
            const ClockTime t = DosGetDate(m);
            r.CX = t.Year;
            // Word takes the high byte first: 25 December gives DX = 0C19h, the month in DH and
            // the day in DL.
            r.DX = Word(t.Month, t.Day);
            r.SetAL(t.WeekDay);
            break;
        }
        case 0x2C: {
            const ClockTime t = DosGetTime(m);
            r.CX = Word(t.Hour, t.Minute);
            r.DX = Word(t.Second, t.Hundredths);
            break;
        }
        case 0x30:
            // The minor version goes in the high byte, so the default 6.22 gives AX = 1606h.
            r.AX = Word(m.Version().Minor, m.Version().Major);
            r.BX = 0;
            r.CX = 0;
            break;
        case 0x33:
            if (r.AL() == 0x06) {
                r.BX = Word(m.Version().TrueMinor, m.Version().TrueMajor);
                r.DX = 0;
            } else {
                // Function 33h reports an unknown subfunction through AL = FFh instead of an error
                // code, and ExtendedError stays unchanged.
                r.SetAL(0xFF);
            }
            break;
        case 0x3C:
            OpenOrCreate(m, r, true);
            break;
        case 0x3D:
            OpenOrCreate(m, r, false);
            break;
        case 0x3E:
            if (Done(m, r, DosCloseFile(m, r.BX))) r.AX = 0;
            break;
        case 0x3F:
            ReadOrWrite(m, r, false);
            break;
        case 0x40:
            ReadOrWrite(m, r, true);
            break;
        case 0x42: {
            uint32_t position = 0;
            // CX is the high word. CX = FFFFh with DX = FFF0h makes -16, sixteen bytes back when
            // the method is relative.
            const auto distance = static_cast<int32_t>((static_cast<uint32_t>(r.CX) << 16) | r.DX);
            if (Done(m, r, DosSeekFile(m, r.BX, r.AL(), distance, position))) {
                // The position returns in DX:AX, not in CX:DX as it came in: 70000 gives DX = 1
                // and AX = 1170h.
                r.AX = static_cast<uint16_t>(position);
                r.DX = static_cast<uint16_t>(position >> 16);
            }
            break;
        }
        case 0x41:
            if (const char* name = FarString(DsDx(r)); !name) Fail(m, r, error::PathNotFound);
            else if (Done(m, r, DosDeleteFile(m, name))) r.AX = 0;
            break;
        case 0x43: {
            const char* name = FarString(DsDx(r));
            uint16_t attributes = 0;
            // Only reading the attributes is served. The subfunction is tested before the name, so
            // another AL gives an invalid function even with a bad pointer.
            if (r.AL() != 0x00) Fail(m, r, error::InvalidFunction);
            else if (!name) Fail(m, r, error::PathNotFound);
            else if (Done(m, r, DosGetFileAttributes(m, name, attributes))) r.CX = attributes;
            break;
        }
        case 0x44:
            DeviceControl(m, r);
            break;
        case 0x56: {
            // The old name is at DS:DX and the new one at ES:DI. On success AX keeps its value,
            // unlike after a delete, which sets it to 0.
            const char* from = FarString(DsDx(r));
            const char* to = FarString(MakeFar(r.ES, r.DI));
            if (!from || !to) Fail(m, r, error::PathNotFound);
            else Done(m, r, DosRenameFile(m, from, to));
            break;
        }
        case 0x59: {
            // Class, suggested action and locus for the codes the drives give;
            // other codes get "unknown".
            const uint16_t code = m.ExtendedError;
            // These values also answer a call made before any failure: AX is then 0 and BX is
            // 0D04h.
            uint8_t errorClass = 0x0D, action = 0x04, locus = 0x01;
            if (code == 19 || code == 21 || code == 27 || code == 30 || code == 31) {
                errorClass = 0x0B;  // media
                action = 0x03;      // retry after user intervention
                locus = 0x02;       // block device
            } else if (code == 2 || code == 3 || code == 5) {
                errorClass = code == 5 ? 0x03 : 0x08;  // authorization / not found
                action = 0x03;
                locus = 0x02;
            }
            r.AX = code;
            // Code 5 gives BX = 0303h, codes 2 and 3 give 0803h, and the media codes give 0B03h.
            r.BX = Word(errorClass, action);
            r.CX = Word(locus, r.CL());
            break;
        }
        default:
            // An unknown function is recorded in ExtendedError too, so a following 59h reports it.
            Fail(m, r, error::InvalidFunction);
            break;
    }
}

}  // namespace dos

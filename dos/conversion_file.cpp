#include "dos/conversion_file.h"

#include <cstdio>
#include <cstring>

#include "dos/dos_state.h"
#include "dos/runtime.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"

namespace dos {
namespace {

constexpr uint16_t FolderAttribute = 0x10;
constexpr uint16_t DeviceBit = 0x80;

char PartName[300];  // the temporary file, or "" when the target is written directly
char TargetName[300];

const char* Reason(uint16_t code) {
    switch (code) {
        case 2:
        case 3:
            return "no such folder";
        case 5:
            return "permission denied";
        default:
            return "the system refuses it";
    }
}

// An interrupt 21h call on a name at DS:DX; 0 or the DOS code.
uint16_t NameCall(uint16_t ax, char* name, Registers& r) {
    r.AX = ax;
    const FarAddress at = LendBuffer(name, std::strlen(name) + 1);
    r.DS = SegmentOf(at);
    r.DX = OffsetOf(at);
    Int21h(r);
    return r.Carry ? r.AX : 0;
}

bool IsFolder(char* name) {
    Registers r;
    return NameCall(0x4300, name, r) == 0 && (r.CX & FolderAttribute);
}

bool IsDevice(const RtStream* stream) {
    Registers r;
    r.AX = 0x4400;
    r.BX = stream->Handle;
    Int21h(r);
    return !r.Carry && (r.DX & DeviceBit);
}

void Remove(char* name) {
    Registers r;
    NameCall(0x4100, name, r);
}

uint16_t Rename(char* from, char* to) {
    Registers r;
    r.AX = 0x5600;
    const FarAddress source = LendBuffer(from, std::strlen(from) + 1);
    const FarAddress target = LendBuffer(to, std::strlen(to) + 1);
    r.DS = SegmentOf(source);
    r.DX = OffsetOf(source);
    r.ES = SegmentOf(target);
    r.DI = OffsetOf(target);
    Int21h(r);
    return r.Carry ? r.AX : 0;
}

void CannotCreate(const char* reason) {
    RtPrintf(StdErr, "KOVA: can't create the image file %s: %s\n", TargetName, reason);
}

}  // namespace

bool OpenConversionFile() {
    std::snprintf(TargetName, sizeof TargetName, "%s", ConversionFileName);
    PartName[0] = '\0';
    if (TargetName[0] == '\0') {
        CannotCreate("no name given");
        return false;
    }
    if (IsFolder(TargetName)) {
        CannotCreate("it is a folder");
        return false;
    }
    // A device that exists is written as it is: it cannot be renamed onto.
    // A file that exists must be one the image may replace.
    Registers r;
    const uint16_t opened = NameCall(0x3D01, TargetName, r);
    if (opened == 0) {
        auto* existing = new RtStream{r.AX, false};
        if (IsDevice(existing)) {
            ConversionFile = existing;
            return true;
        }
        RtClose(existing);
    } else if (opened == 5) {
        CannotCreate(Reason(opened));
        return false;
    }
    std::snprintf(PartName, sizeof PartName, "%s.kova-part", TargetName);
    r = Registers{};
    r.CX = 0;
    const uint16_t code = NameCall(0x3C00, PartName, r);
    if (code != 0) {
        PartName[0] = '\0';
        CannotCreate(Reason(code));
        return false;
    }
    ConversionFile = new RtStream{r.AX, false};
    return true;
}

bool FinishConversionFile(bool succeeded) {
    if (!ConversionFile) return succeeded;
    RtClose(ConversionFile);
    ConversionFile = nullptr;
    if (PartName[0] == '\0') return succeeded;
    if (succeeded) {
        // The image is whole: it replaces what the name held before.
        if (!IsFolder(TargetName)) Remove(TargetName);
        const uint16_t code = Rename(PartName, TargetName);
        if (code == 0) return true;
        RtPrintf(StdErr, "KOVA: can't put the image file in place as %s: %s\n", TargetName,
                 Reason(code));
    }
    Remove(PartName);
    RtPrintf(StdErr, "KOVA: the image file %s was not written\n", TargetName);
    return false;
}

void AbandonConversionFile() {
    if (ConversionFile) RtClose(ConversionFile);
    ConversionFile = nullptr;
    if (PartName[0] != '\0') Remove(PartName);
    PartName[0] = '\0';
}

}  // namespace dos

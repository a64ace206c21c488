#include "dos/conversion_file.h"

#include <cstdio>
#include <cstring>

#include "dos/dos_state.h"
#include "dos/runtime.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/output_files.h"

namespace dos {
namespace {

constexpr uint16_t FolderAttribute = 0x10;
constexpr uint16_t DeviceBit = 0x80;

char TargetName[300];
bool WrittenDirectly = false;  // a device: no temporary file, nothing to put in place

const char* Reason(uint16_t code) {
    switch (code) {
        case 2:
        case 3:
            return "no such folder";
        case 5:
            return "permission denied";
        case error::CannotMakeEntry:
            return "cannot be written there";
        case error::InvalidParameter:
            return "it is not a file";
        default:
            return "the system refuses it";
    }
}

bool IsFolder(char* name) {
    Registers r;
    r.AX = 0x4300;
    const FarAddress at = LendBuffer(name, std::strlen(name) + 1);
    r.DS = SegmentOf(at);
    r.DX = OffsetOf(at);
    Int21h(r);
    return !r.Carry && (r.CX & FolderAttribute);
}

bool IsDevice(const RtStream* stream) {
    Registers r;
    r.AX = 0x4400;
    r.BX = stream->Handle;
    Int21h(r);
    return !r.Carry && (r.DX & DeviceBit);
}

void CannotCreate(const char* reason) {
    RtPrintf(StdErr, "KOVA: can't create the image file %s: %s\n", TargetName, reason);
}

}  // namespace

bool OpenConversionFile() {
    std::snprintf(TargetName, sizeof TargetName, "%s", ConversionFileName);
    WrittenDirectly = false;
    if (TargetName[0] == '\0') {
        CannotCreate("no name given");
        return false;
    }
    if (IsFolder(TargetName)) {
        CannotCreate("it is a folder");
        return false;
    }
    // Refused at once when the name cannot hold an image (nothing is opened
    // then, so a pipe never blocks); a device is written as it is.
    uint16_t handle = 0;
    const uint16_t code = CreateOutputFile(TargetName, handle);
    if (code != 0) {
        CannotCreate(Reason(code));
        return false;
    }
    ConversionFile = new RtStream{handle, false};
    WrittenDirectly = IsDevice(ConversionFile);
    return true;
}

bool FinishConversionFile(bool succeeded) {
    if (!ConversionFile) return succeeded;
    if (WrittenDirectly || !succeeded) {
        // Closing drops the temporary file of a failed conversion.
        RtClose(ConversionFile);
        ConversionFile = nullptr;
        if (WrittenDirectly) return succeeded;
    } else {
        // The image is whole: it takes the name in one step.
        const uint16_t code = CommitOutputFile(ConversionFile->Handle);
        delete ConversionFile;
        ConversionFile = nullptr;
        if (code == 0) return true;
        RtPrintf(StdErr, "KOVA: can't put the image file in place as %s: %s\n", TargetName,
                 Reason(code));
    }
    RtPrintf(StdErr, "KOVA: the image file %s was not written\n", TargetName);
    return false;
}

void AbandonConversionFile() {
    if (ConversionFile) RtClose(ConversionFile);
    ConversionFile = nullptr;
}

}  // namespace dos

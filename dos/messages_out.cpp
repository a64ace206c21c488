// Prefixed messages and error reports.
#include "dos/console_dialogue.h"
#include "dos/runtime.h"
#include "image/message_table.h"
#include "image/restore_state.h"

namespace dos {

// The "ss" names the kinds of the two arguments for the image's own template.
void PrintPrefixed(uint16_t index) {
    RtPrintImage(StdOut, image::Message(image::MsgPrefixed), "ss", image::MessagePrefix,
                 image::Message(index));
}

// Code 0 prints nothing, so callers can pass a result straight in without testing it.
void ReportFailure(uint16_t code, uint16_t site) {
    if (code == 0) return;
    const char* quoted = nullptr;
    switch (code) {
        case 19:
            quoted = image::Message(image::MsgWriteProtected);
            break;
        case 21:
            quoted = image::Message(image::MsgNotReady);
            break;
        case 112:
            quoted = image::Message(image::MsgVolumeFull);
            break;
        default:
            // The text comes from RtErrno, which RtOpen sets when an open fails, and not from the
            // code; the code itself still appears as the number in the line.
            quoted = RtErrorText(RtErrno);
            break;
    }
    RtPrintf(StdOut, "\n\n%s-%04u \n%s%u \"%s\"\n", image::MessagePrefix, unsigned{site},
             image::Message(image::MsgSystemErrorNumber), unsigned{code}, quoted);
}

}  // namespace dos

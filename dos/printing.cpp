// Printing one text of the label record to a parallel port or a file.
#include <cstring>

#include "dos/console_dialogue.h"
#include "dos/dos_state.h"
#include "dos/runtime.h"
#include "image/message_table.h"
#include "image/print_title.h"
#include "image/record_parser.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/print_job.h"

namespace dos {
namespace {

char PrintTarget[256];

void SetTarget(const char* name) {
    std::strncpy(PrintTarget, name, sizeof PrintTarget - 1);
    PrintTarget[sizeof PrintTarget - 1] = '\0';
}

const char* LabelText(uint16_t index) {
    const image::TextTable& t = image::LabelRecord;
    if (!t.Texts || index >= t.Count || !t.Texts[index]) return "";
    return t.Texts[index];
}

uint8_t PrinterStatus(int port) {
    Registers r;
    r.AX = 0x0200;
    r.DX = static_cast<uint16_t>(port);
    Int17h(r);
    return r.AH();
}

// Asks which port to print on. False: the user chose to bypass printing.
bool AskForPrinter() {
    int port = 0;
    RtPuts(StdOut, image::Message(image::MsgPrinterPrompt));
    for (;;) {
        RtDiscardInput();
        int c = RtReadLineChar();
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c >= '1' && c <= '3') {
            port = c - '1';
            SetTarget(image::Message(static_cast<uint16_t>(image::MsgPrinterPort1 + port)));
        } else if (c == 'B') {
            return false;
        } else if (c == 'P') {
            const uint8_t status = PrinterStatus(port);
            if (status == 0x10 || status == 0x90) return true;
            RtPuts(StdErr, image::Message(image::MsgPrinterNotReady));
        }
    }
}

}  // namespace

void PrintText(uint8_t kind) {
    const char* text = "";
    uint16_t heading = image::MsgLabelPrinting;
    switch (kind) {
        case PrintLabel:
            text = LabelText(0);
            heading = image::MsgLabelPrinting;
            break;
        case PrintReferences:
            text = LabelText(2);
            heading = image::MsgReferencePrinting;
            break;
        case PrintMessage:
            text = LabelText(1);
            heading = image::MsgMessagePrinting;
            break;
        default:
            return;
    }
    RtPuts(StdOut, image::Message(heading));

    bool toFile = false;
    if (PrinterPort >= '1' && PrinterPort <= '3') {
        SetTarget(
            image::Message(static_cast<uint16_t>(image::MsgPrinterPort1 + PrinterPort - '1')));
    } else if (PrintFile) {
        // A name that does not fit the target buffer is not cut short into
        // another file's name: it cannot be opened.
        if (std::strlen(PrintFile) >= sizeof PrintTarget) {
            RtPrintImage(StdErr, image::Message(image::MsgCannotOpen), "s", PrintFile);
            return;
        }
        SetTarget(PrintFile);
        toFile = true;
    } else {
        SetTarget(image::Message(image::MsgPrinterPort1));
        if (!AskForPrinter()) return;
    }

    // Each text goes out as a print job of its own title.
    SetPrintJobTitle(
        image::PrintJobTitle(ArgumentVector ? ArgumentVector[0] : nullptr, kind).c_str());
    // The port names come from the image: only printer device names are
    // opened, so that an image cannot make the restorer write a file.
    RtStream* out = nullptr;
    if (toFile) out = RtOpen(PrintTarget, "ab");
    else if (image::IsPrinterDeviceName(PrintTarget)) out = RtOpen(PrintTarget, "w");
    if (!out) {
        RtPrintImage(StdErr, image::Message(image::MsgCannotOpen), "s", PrintTarget);
        return;
    }
    RtWrite(out, text, std::strlen(text));
    RtWrite(out, "\r\n", 2);
    RtClose(out);
}

}  // namespace dos

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "image/message_table.h"
#include "image/print_title.h"
#include "image/record_parser.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/print_job.h"
#include "platform/os2/win/pmwin.h"
#include "pm/state/message_log.h"
#include "pm/state/restorer_state.h"
#include "pm/state/start_gate.h"
#include "print/print_request.h"

namespace os2 {

char PrintTarget[PrintTargetSize];
PrintTargetFinder FindTarget = nullptr;

namespace {

// Requests run one at a time from the open to the close: two appends to one
// file would otherwise both write at the end they found and overwrite each
// other, and a second open of a port held without sharing would fail.
std::mutex PrintingLock;
// Guards the caller's target buffer, which requests on two threads share.
std::mutex TargetLock;

// One request: its own kind and target, and the stack its thread is given.
struct PrintRequest {
    uint16_t Kind = 0;
    char Target[PrintTargetSize] = {};
    unsigned char Stack[PrintThreadStackSize];
};

void CopyTarget(char* to, const char* from) { std::snprintf(to, PrintTargetSize, "%s", from); }

void ReportCannotOpen(const char* target) {
    char line[PrintTargetSize + 64];
    image::FormatImageText(line, sizeof line, image::Message(image::MsgCannotOpen), "s", target);
    AppendLogLine(line);
}

// The command-line file is appended to, and other requests may append to it
// at the same time.
constexpr USHORT AppendMode = OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE;
// A chosen file is replaced and a port held alone while one text goes out.
constexpr USHORT ReplaceMode =
    OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
static_assert(AppendMode == 0x00C2 && ReplaceMode == 0x0092);

void WriteAll(HFILE handle, const char* bytes, std::size_t length) {
    // The text goes out in one write; only a text beyond 64 KB needs more.
    do {
        const USHORT piece = static_cast<USHORT>(length > 0xFFFF ? 0xFFFF : length);
        USHORT written = 0;
        // A write that fails or stops short is not reported: the open is the
        // one check a print makes (a printer that goes away mid-text leaves
        // what it printed), and the handle is closed all the same.
        (void)DosWrite(handle, bytes, piece, &written);
        bytes += piece;
        length -= piece;
    } while (length > 0);
}

void PrintThread(void* argument) {
    PrintRequest* request = static_cast<PrintRequest*>(argument);
    const char* text = PrintText(request->Kind);

    if (PrinterPort >= '1' && PrinterPort <= '3') {
        // Entries 35 to 37 come from the image: only printer devices may be
        // named there, never an ordinary file.
        const char* port =
            image::Message(static_cast<uint16_t>(image::MsgPrinterPort1 + PrinterPort - '1'));
        CopyTarget(request->Target, port);
        if (!image::IsPrinterDeviceName(port)) {
            ReportCannotOpen(request->Target);
            delete request;
            return;
        }
    } else if (PrintFile) {
        CopyTarget(request->Target, PrintFile);
    }

    std::unique_lock<std::mutex> printing(PrintingLock);
    // Each text goes out as a print job of its own title.
    SetPrintJobTitle(
        image::PrintJobTitle(ArgumentCount > 0 ? Arguments[0] : nullptr, request->Kind).c_str());
    HFILE handle = 0;
    USHORT action = 0;
    USHORT opened;
    if (PrintFile && !(PrinterPort >= '1' && PrinterPort <= '3')) {
        opened = DosOpen(request->Target, &handle, &action, 0, FILE_ARCHIVED,
                         FILE_CREATE | FILE_OPEN, AppendMode, 0);
        if (opened == NO_ERROR) {
            ULONG end = 0;
            DosChgFilePtr(handle, 0, FILE_END, &end);
        }
    } else {
        opened = DosOpen(request->Target, &handle, &action, 0, FILE_ARCHIVED,
                         FILE_CREATE | FILE_TRUNCATE, ReplaceMode, 0);
    }
    if (opened != NO_ERROR) {
        printing.unlock();
        ReportCannotOpen(request->Target);
        delete request;
        return;
    }
    WriteAll(handle, text, std::strlen(text));
    WriteAll(handle, "\r\n", 2);
    DosClose(handle);
    printing.unlock();
    delete request;
}

}  // namespace

const char* PrintText(uint16_t kind) {
    const image::TextTable& label = image::LabelRecord;
    const uint32_t index = kind == PrintLabel ? 0 : kind == PrintReferences ? 2 : 1;
    if (!LabelRecordIsKnown() || !label.Texts || index >= label.Count || !label.Texts[index])
        return "";
    return label.Texts[index];
}

uint16_t StartPrint(uint16_t kind, char* target) {
    // Before the label record is read there is nothing to print yet.
    if (!LabelRecordIsKnown()) return 0;
    // The name is found into a buffer of this request: a button pressed while
    // a command-line print still asks its question must not change it.
    char found[PrintTargetSize] = {};
    if (!PrinterPort && !PrintFile) {
        if (!FindTarget || FindTarget(found, PrintTargetSize) == 1) return 0;
        std::lock_guard<std::mutex> hold(TargetLock);
        CopyTarget(target, found);
    }
    auto* request = new (std::nothrow) PrintRequest;
    if (!request) return 0;
    request->Kind = kind;
    CopyTarget(request->Target, found);
    if (_beginthread(PrintThread, request->Stack, PrintThreadStackSize, request) == -1)
        delete request;
    return 0;
}

}  // namespace os2

// libcups is loaded when a CUPS printer is first asked for, so a self-restoring file starts on
// a machine without it (its CUPS printers are then never there).
#include "platform/host/cups_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "encoding/cp850.h"
#include "platform/host/parallel_port.h"
#include "platform/host/printer_job.h"

namespace host {
namespace {

// Both bits go out together whenever CUPS can't print: the library did not load, the queue is
// unknown, or it refuses jobs.
constexpr std::uint8_t kNoPrinter = kPrinterIoError | kPrinterTimeout;

// The few libcups calls the printing needs, looked up at run time.
struct Cups {
    // Each pointer takes its exact type from the CUPS header, so a call through the table is
    // type-checked like a direct one, yet the program does not need the library to start.
    decltype(&cupsGetNamedDest) getNamedDest;
    decltype(&cupsFreeDests) freeDests;
    decltype(&cupsGetOption) getOption;
    decltype(&cupsCreateJob) createJob;
    decltype(&cupsStartDocument) startDocument;
    decltype(&cupsWriteRequestData) writeRequestData;
    decltype(&cupsFinishDocument) finishDocument;
    decltype(&cupsCancelJob2) cancelJob;
};

// F is deduced from the table member passed in, so the cast always matches the member's type.
// False means the library lacks the symbol.
template <typename F>
bool Bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const Cups* LoadCups() {
    // The lambda runs once, on the first call, and its result is kept for the life of the process.
    // A failure is kept too: a library installed later is not noticed until a restart.
    static const Cups* loaded = []() -> const Cups* {
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        // Static because its address is handed out and must outlive the lambda.
        static Cups c;
        // The chain stops at the first missing symbol, leaving later members null; that is why a
        // partly filled table is never returned.
        const bool all = Bind(library, "cupsGetNamedDest", c.getNamedDest) &&
                         Bind(library, "cupsFreeDests", c.freeDests) &&
                         Bind(library, "cupsGetOption", c.getOption) &&
                         Bind(library, "cupsCreateJob", c.createJob) &&
                         Bind(library, "cupsStartDocument", c.startDocument) &&
                         Bind(library, "cupsWriteRequestData", c.writeRequestData) &&
                         Bind(library, "cupsFinishDocument", c.finishDocument) &&
                         Bind(library, "cupsCancelJob2", c.cancelJob);
        return all ? &c : nullptr;
    }();
    return loaded;
}

// A destination as CUPS lists it, freed at the end of the scope.
class Destination {
public:
    // An empty queue name is passed as null, which asks CUPS for the default destination. The
    // result may be null, so Exists() has to be checked before Name() or Accepting().
    Destination(const Cups& cups, const std::string& queue)
        : cups_(cups),
          dest_(cups.getNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(),
                                  nullptr)) {}
    ~Destination() {
        if (dest_) cups_.freeDests(1, dest_);
    }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    bool Exists() const { return dest_ != nullptr; }
    // The text belongs to the destination and goes away with it; copy it if it is needed longer.
    const char* Name() const { return dest_->name; }
    // Jobs are refused by a queue that says it does not accept them; a stopped queue still
    // takes them and prints them once it is started again.
    bool Accepting() const {
        // A destination without this option counts as accepting; only the exact value "false"
        // refuses.
        const char* accepting =
            cups_.getOption("printer-is-accepting-jobs", dest_->num_options, dest_->options);
        return accepting == nullptr || std::strcmp(accepting, "false") != 0;
    }

private:
    const Cups& cups_;
    cups_dest_t* dest_;
};

class CupsJob final : public PrinterJob {
public:
    CupsJob(const Cups& cups, std::string queue, int job)
        : cups_(cups), queue_(std::move(queue)), job_(job) {}
    ~CupsJob() override {
        // A job dropped without Finish is still closed here, but its result is lost. Call Finish
        // to learn whether CUPS took the job.
        if (!finished_) Finish();
    }

    int Write(const std::uint8_t* bytes, std::size_t length) override {
        // After one failed write nothing more is sent, so the document can't continue with a gap
        // in it.
        if (failed_) return EIO;
        // The converted text can be longer than the input, since one CP850 byte above 7Fh takes
        // several in UTF-8. The send below therefore uses text.size(), not length.
        const std::string text =
            cp850::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
        if (cups_.writeRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) !=
            HTTP_STATUS_CONTINUE)
            failed_ = true;
        return failed_ ? EIO : 0;
    }

    int Finish() override {
        // A repeated call sends nothing and returns the remembered result, which also keeps the
        // destructor from ending the document twice.
        if (finished_) return failed_ ? EIO : 0;
        finished_ = true;
        // The document is ended even after a failed write, before the cancel goes out on the same
        // connection.
        if (cups_.finishDocument(CUPS_HTTP_DEFAULT, queue_.c_str()) != IPP_STATUS_OK)
            failed_ = true;
        // Cancelled so that a partly received document is not left in the queue as a normal job.
        if (failed_) cups_.cancelJob(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, 0);
        return failed_ ? EIO : 0;
    }

private:
    const Cups& cups_;
    std::string queue_;
    int job_;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace

bool CupsHasDefaultDestination() {
    const Cups* cups = LoadCups();
    return cups && Destination(*cups, "").Exists();
}

std::uint8_t CupsPrinterStatus(const std::string& queue) {
    const Cups* cups = LoadCups();
    if (!cups) return kNoPrinter;
    const Destination dest(*cups, queue);
    return dest.Exists() && dest.Accepting() ? kPrinterReady : kNoPrinter;
}

OpenedPrinterJob OpenCupsJob(const std::string& queue, const std::string& title) {
    const auto notReady = [] { return OpenedPrinterJob{nullptr, ENXIO}; };
    const Cups* cups = LoadCups();
    if (!cups) return notReady();
    const Destination dest(*cups, queue);
    if (!dest.Exists() || !dest.Accepting()) return notReady();
    // Copied because the job outlives dest. It is also the resolved name: with queue "" and a
    // default destination called "office", the later calls all use "office".
    const std::string name = dest.Name();
    const int job = cups->createJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), 0, nullptr);
    // cupsCreateJob returns 0 on failure; real job ids are positive.
    if (job == 0) return notReady();
    if (cups->startDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_TEXT,
                            1) != HTTP_STATUS_CONTINUE) {
        // The job already exists at this point but has no document, so it is cancelled rather than
        // left empty in the queue.
        cups->cancelJob(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
        return notReady();
    }
    return {std::make_unique<CupsJob>(*cups, name, job), 0};
}

}  // namespace host

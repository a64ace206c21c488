// A cupsd of the test's own, on a socket in a temporary folder, with a cups-pdf queue whose
// output is read back with pdftotext. It needs root (cupsd runs its filters as lp) and the
// cups, printer-driver-cups-pdf and poppler-utils packages.
#pragma once

#include <string>
#include <vector>

namespace kovatest {

class CupsServer {
public:
    static constexpr const char* kPdfQueue = "kova-pdf";
    static constexpr const char* kRefusingQueue = "kova-refusing";  // rejects every job
    // cups-pdf as Debian sets it up: each PDF named after its job's title alone, so that a
    // job replaces the PDF of an earlier job of the same title.
    static constexpr const char* kTitledPdfQueue = "kova-pdf-titled";

    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd and adds the queues; "" on success, else why the server cannot run here.
    // Sets CUPS_SERVER for this process so that libcups and child processes reach it.
    std::string Start();
    const std::string& Socket() const { return socket_; }

    // The text (pdftotext) of the first PDF cups-pdf writes from now on whose text holds
    // `marker`, waiting up to `seconds`; "" when none came. cups-pdf writes into one folder for
    // every server on the machine, so other PDFs are left alone.
    void MarkOutput();
    std::string PdfWith(const std::string& marker, int seconds);
    std::string Log() const;

private:
    std::string dir_;
    std::string socket_;
    std::string pdfDir_;
    std::vector<std::string> seen_;
    int pid_ = -1;
};

}  // namespace kovatest

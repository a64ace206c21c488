// Titles of print jobs. A printer device opened with DosOpen gives its job no
// name of the program's choosing, but the host's print queues name jobs, and
// one names its output after the title (cups-pdf writes TITLE.pdf, so that
// jobs of one title replace each other). This call is kova's own, beside the
// control program's.
#pragma once

namespace os2 {

// The title of the print jobs that printer devices opened by this thread from
// now on give the host's printer; "" gives the host's default. Each print
// request runs on a thread of its own, so a title stays with its request.
void SetPrintJobTitle(const char* title);

}  // namespace os2

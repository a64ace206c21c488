// Titles of print jobs. DOS gives a print job no name, but the host's print
// queues do, and one queue names its output after it (cups-pdf writes
// TITLE.pdf, so that jobs of one title replace each other). This call is
// kova's own, beside the DOS services.
#pragma once

namespace dos {

// The title of the print jobs that the printer devices (lpt1 to lpt3, prn)
// opened from now on give the host's printer; "" gives the host's default.
void SetPrintJobTitle(const char* title);

}  // namespace dos

/*
 * Reports progress on standard error, choosing once, at construction, between a redrawn bar and
 * occasional plain lines.
 */
#include "tools/drives/progress_line.h"

#include <cstdio>

#include "tools/output/file_io.h"
#include "tools/output/wording.h"

namespace tools {

ProgressLine::ProgressLine(std::string verb)
    : verb_(std::move(verb)), terminal_(StandardErrorIsTerminal()) {}

void ProgressLine::Show(uint32_t done, uint32_t total, uint32_t retries, const char* note) {
    // Multiplied in 64 bits so that large counts don't overflow; a total of 0 counts as complete.
    // 33 of 160 tracks give 20%, which fills 6 of the 30 bar cells.
    const unsigned percent = total ? static_cast<unsigned>(uint64_t{done} * 100 / total) : 100;
    if (terminal_) {
        constexpr int BarWidth = 30;
        char bar[BarWidth + 1];
        const int filled = static_cast<int>(percent * BarWidth / 100);
        for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[BarWidth] = '\0';
        std::fprintf(stderr, "\r%s [%s] %3u%%  track %u/%u  %s%s%s\033[K", verb_.c_str(), bar,
                     percent, done, total, Counted(retries, "retry", "retries").c_str(),
                     note[0] ? "  " : "", note);
        open_ = true;
    } else {
        const int tenth = static_cast<int>(percent / 10);
        // Prints once per tenth: 20% to 29% share tenth 2. Starting at -1 lets the first call
        // print even at 0%.
        if (tenth == lastTenth_) return;
        lastTenth_ = tenth;
        std::fprintf(stderr, "kova: %s: track %u/%u, %u%%, %s%s%s\n", verb_.c_str(), done, total,
                     percent, Counted(retries, "retry", "retries").c_str(), note[0] ? ", " : "",
                     note);
    }
    std::fflush(stderr);
}

void ProgressLine::Finish() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
}

}  // namespace tools

// The progress of kova write and kova read on standard error: one line redrawn
// with a bar on a terminal, plain lines at each tenth on a pipe or file.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

class ProgressLine {
public:
    explicit ProgressLine(std::string verb);  // "writing", "reading"
    // tracks done of all, retries so far, and a note such as "formatting".
    void Show(uint32_t done, uint32_t total, uint32_t retries, const char* note);
    // Ends a redrawn line so that the next message starts on a line of its own.
    void Finish();

private:
    std::string verb_;
    bool terminal_;
    bool open_ = false;
    int lastTenth_ = -1;
};

}  // namespace tools

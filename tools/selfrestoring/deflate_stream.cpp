/*
 * Builds one raw DEFLATE stream from pieces joined in input order. A scan steps through the input
 * run by run; short runs merely wait, while a long one first sends the waiting bytes through
 * libdeflate and then goes through DeflateRun. Whatever waits after the scan becomes the last
 * piece.
 */
#include "tools/selfrestoring/deflate_stream.h"

#include <libdeflate.h>

#include <memory>

#include "tools/output/tool_error.h"
#include "tools/selfrestoring/deflate_joiner.h"
#include "tools/selfrestoring/deflate_run.h"

namespace tools {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

std::vector<uint8_t> Compress(libdeflate_compressor* compressor, const uint8_t* data,
                              std::size_t size) {
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, size));
    const std::size_t made =
        libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
    if (made == 0) throw ToolError(ExitOutput, "the record stream could not be compressed");
    out.resize(made);
    return out;
}

// The length of the run of input[at]'s value that starts at `at`.
std::size_t RunAt(const std::vector<uint8_t>& input, std::size_t at) {
    std::size_t end = at + 1;
    while (end < input.size() && input[end] == input[at]) ++end;
    return end - at;
}

}  // namespace

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& input, int level) {
    const Compressor strong(libdeflate_alloc_compressor(level));
    if (!strong) throw ToolError(ExitOutput, "not enough memory for the compressor");
    // With no input the loop would append nothing, so no piece would ever be marked last.
    if (input.empty()) return Compress(strong.get(), nullptr, 0);
    DeflateJoiner joiner;
    std::size_t done = 0;  // the input before this is in the joiner
    const auto append = [&](const std::vector<uint8_t>& stream, std::size_t end) {
        // Only the piece that reaches the input's end is marked last.
        joiner.Append(stream.data(), stream.size(), end == input.size());
        done = end;
    };
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t run = RunAt(input, at);
        if (run >= LongRunLength) {
            // Skips an empty piece when long runs touch or one opens the input. For 10 mixed
            // bytes, 40000 equal ones and 5 more, the pieces end at 10, 40010 and 40015.
            if (at > done) append(Compress(strong.get(), input.data() + done, at - done), at);
            append(DeflateRun(input[at], run), at + run);
        }
        at += run;
    }
    // False when a long run ended the input, as its piece was already the last.
    if (done < input.size())
        append(Compress(strong.get(), input.data() + done, input.size() - done), input.size());
    return joiner.Take();
}

}  // namespace tools

/*
 * Compresses a byte vector into one raw DEFLATE stream, throwing ToolError when the compressor
 * cannot be made or gives nothing.
 */
#include "tools/deflate_stream.h"

#include <libdeflate.h>

#include "tools/tool_error.h"

namespace tools {

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& input, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor) throw ToolError(ExitOutput, "not enough memory for the compressor");
    // Sized for the worst case, then cut to the real size below.
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, input.size()));
    const std::size_t size =
        libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size());
    // Freed before the size check, whose throw would otherwise leak it.
    libdeflate_free_compressor(compressor);
    if (size == 0) throw ToolError(ExitOutput, "the record stream could not be compressed");
    out.resize(size);
    return out;
}

}  // namespace tools

// Packs the window restorer program for the stub: the header of
// image/window_program.h, then the program in zlib format at libdeflate's
// strongest level (the stub unpacks it with zlib).
#include <libdeflate.h>

#include <cstdio>
#include <vector>

#include "image/window_program.h"

namespace {

// Appends to `bytes`, which may hold part of the file when a read error makes this return false.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kova-pack-window PROGRAM OUT\n");
        return 2;
    }
    std::vector<uint8_t> program;
    if (!ReadFile(argv[1], program) || program.empty()) {
        std::fprintf(stderr, "kova-pack-window: cannot read %s\n", argv[1]);
        return 1;
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
    // The bound is the worst case for this input, so even a program that does not shrink fits
    // behind the header.
    std::vector<uint8_t> out(image::WindowProgramHeaderSize +
                             libdeflate_zlib_compress_bound(compressor, program.size()));
    const std::size_t packed = libdeflate_zlib_compress(
        compressor, program.data(), program.size(), out.data() + image::WindowProgramHeaderSize,
        out.size() - image::WindowProgramHeaderSize);
    libdeflate_free_compressor(compressor);
    if (packed == 0) {
        std::fprintf(stderr, "kova-pack-window: cannot compress %s\n", argv[1]);
        return 1;
    }
    // The header comes first in the file but is written last, since the packed size is known only
    // after compressing.
    image::WriteWindowProgramHeader(out.data(), static_cast<uint32_t>(packed),
                                    static_cast<uint32_t>(program.size()));
    // Cuts the unused part of the worst-case buffer, which would otherwise follow the stream as
    // zero bytes.
    out.resize(image::WindowProgramHeaderSize + packed);
    std::FILE* file = std::fopen(argv[2], "wb");
    // fclose writes out what is still buffered, so a full disk may show only in its result.
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "kova-pack-window: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// The size of the record stream of a self-restoring file deflated by zlib at
// level 9 (raw, window 15, memory level 9), against which the builder's
// stream is compared; prints "ZLIB9_BYTES RECORD_BYTES", and with "12" after
// LENGTH also the size of the whole record stream deflated at once by
// libdeflate at level 12 (how the builder made every stream before it coded
// long runs apart).
//   kova-bench-deflate9 FILE OFFSET LENGTH [12]
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 1;
    std::vector<unsigned char> stream(std::strtoul(argv[3], nullptr, 10));
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f || std::fseek(f, std::atol(argv[2]), SEEK_SET) != 0 ||
        std::fread(stream.data(), 1, stream.size(), f) != stream.size())
        return 2;
    std::fclose(f);

    std::vector<unsigned char> records;
    z_stream in{};
    inflateInit2(&in, -15);
    in.next_in = stream.data();
    in.avail_in = static_cast<uInt>(stream.size());
    unsigned char piece[32768];
    int rc = Z_OK;
    while (rc == Z_OK) {
        in.next_out = piece;
        in.avail_out = sizeof piece;
        rc = inflate(&in, Z_NO_FLUSH);
        records.insert(records.end(), piece, piece + (sizeof piece - in.avail_out));
    }
    inflateEnd(&in);
    if (rc != Z_STREAM_END) return 3;

    z_stream out{};
    deflateInit2(&out, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> deflated(deflateBound(&out, records.size()));
    out.next_in = records.data();
    out.avail_in = static_cast<uInt>(records.size());
    out.next_out = deflated.data();
    out.avail_out = static_cast<uInt>(deflated.size());
    deflate(&out, Z_FINISH);
    std::printf("%lu %zu", out.total_out, records.size());
    deflateEnd(&out);
    if (argc == 5) {
        libdeflate_compressor* strong = libdeflate_alloc_compressor(12);
        std::vector<unsigned char> whole(libdeflate_deflate_compress_bound(strong, records.size()));
        std::printf(" %zu", libdeflate_deflate_compress(strong, records.data(), records.size(),
                                                        whole.data(), whole.size()));
        libdeflate_free_compressor(strong);
    }
    std::printf("\n");
    return 0;
}

// The inflated record stream through the parser: the harness deflates it, so
// the reader's real 32,768-byte chunking runs, and reads the file as kova
// info and kova extract do.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> file = fuzz::FileAroundRecords(data, size);
    fuzz::CheckInfoAndExtractAgree(file, std::nullopt);
    fuzz::CheckInfoAndExtractAgree(file, std::string(fuzz::SeedPassword));
    return 0;
}

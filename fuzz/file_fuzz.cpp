// A whole self-restoring file through the tool's reader, as kova info and kova
// extract read it, with and without the password of the protected seeds.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    fuzz::CheckInfoAndExtractAgree(bytes, std::string(fuzz::SeedPassword));
    fuzz::CheckInfoAndExtractAgree(bytes, std::nullopt);
    return 0;
}

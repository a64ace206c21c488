// Fills the slot of a freshly linked stub with its own ImageOffset, so that
// the stub, zero fill, header, stream and trailer laid end to end work.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/stub_slot.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kova-fill-slot STUB\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const long slot = image::FindSlot(bytes.data(), bytes.size());
    if (slot < 0) {
        std::fprintf(stderr, "kova-fill-slot: %s: no single slot marker found\n", argv[1]);
        return 1;
    }
    image::WriteSlot(bytes.data() + slot, image::ImageOffsetFor(bytes.size()),
                     image::DefaultPasswordBaseOffset);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}

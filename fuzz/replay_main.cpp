// Runs a harness without libFuzzer: each file of the folders named on the
// command line (or each file named) goes once through LLVMFuzzerTestOneInput,
// in name order. A crash or a failed oracle ends the run as it would end a
// fuzzing run; a folder that does not exist is passed over, but a run that
// finds no input at all fails, so that a missing seed corpus cannot pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> InputsOf(const fs::path& place) {
    std::vector<fs::path> inputs;
    if (fs::is_regular_file(place)) inputs.push_back(place);
    if (fs::is_directory(place))
        for (const fs::directory_entry& entry : fs::directory_iterator(place))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i)
        for (const fs::path& input : InputsOf(argv[i])) {
            const std::vector<uint8_t> bytes = ReadInput(input);
            // In a block of exactly its size, as libFuzzer hands it over: a
            // read past the end is then the sanitizers' to find.
            const auto block = std::make_unique<uint8_t[]>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), block.get());
            LLVMFuzzerTestOneInput(block.get(), bytes.size());
            ++replayed;
        }
    std::printf("%s: %zu inputs replayed\n", argc > 0 ? argv[0] : "replay", replayed);
    if (replayed == 0) {
        std::fprintf(stderr, "no input found in the places given\n");
        return 1;
    }
    return 0;
}

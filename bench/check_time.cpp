// The CPU time a restorer spends checking an image before its first track:
// the header read, the whole stream inflated and walked to its sector data,
// and the checksum over those data, once as they are stored and once through
// a substitution table (a password-protected image's path). Each is run
// ROUNDS times in this process; the median of each is printed in
// milliseconds of CPU time (user + system).
//
//   kova-bench-check FILE IMAGE_OFFSET ROUNDS
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "image/checksum.h"
#include "image/container.h"
#include "image/held_image.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/restore_state.h"

namespace {

class FileSource final : public image::ImageSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override {
        const ssize_t n = read(fd_, buffer, length);
        got = n > 0 ? static_cast<uint16_t>(n) : 0;
        return n < 0 ? 30 : 0;
    }
    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override {
        const off_t at = lseek(fd_, distance,
                               method == 0   ? SEEK_SET
                               : method == 1 ? SEEK_CUR
                                             : SEEK_END);
        position = static_cast<uint32_t>(at);
        return at < 0 ? 31 : 0;
    }

private:
    int fd_;
};

double CpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One check as a restorer makes it; false when the image does not pass.
bool CheckOnce(bool translated) {
    image::ResetRestoreState();
    if (image::ReadImageHeader() != image::HeaderResult::Read) return false;
    if (image::HoldWholeImage() != 0) return false;
    if (translated) {
        // Any table that is not the identity takes the translating path; the
        // checksum then differs, which is the point of the comparison only.
        for (unsigned v = 0; v < 256; ++v)
            image::SubstitutionTable[v] = static_cast<uint8_t>(v ^ 0x5A);
        image::CheckHeldChecksum();
        return true;
    }
    return image::CheckHeldChecksum() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kova-bench-check FILE IMAGE_OFFSET ROUNDS\n");
        return 1;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    FileSource source(fd);
    image::ImageFile = &source;
    image::ImageOffset = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const int rounds = std::max(1, std::atoi(argv[3]));
    std::vector<double> plain, translated;
    for (int round = 0; round < rounds; ++round) {
        for (const bool translating : {false, true}) {
            const double start = CpuMilliseconds();
            if (!CheckOnce(translating)) {
                std::fprintf(stderr, "kova-bench-check: %s does not pass the check\n", argv[1]);
                return 1;
            }
            (translating ? translated : plain).push_back(CpuMilliseconds() - start);
        }
    }
    image::ResetRestoreState();
    std::printf("%.2f %.2f\n", Median(plain), Median(translated));
    return 0;
}

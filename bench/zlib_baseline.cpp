// Baselines for the extract benchmark, and its timer.
//
//   kova-bench-zlib inflate FILE OFFSET LENGTH OUT
//       a bare zlib raw inflate of the stream at OFFSET, written to OUT
//   kova-bench-zlib deflate9 FILE OFFSET LENGTH
//       the size of the same record stream deflated by zlib at level 9
//   kova-bench-zlib time RUNS OUTPUT COMMAND [ARG...]
//       runs COMMAND RUNS times and prints the median wall time in
//       microseconds (stdout of the command discarded); OUTPUT, the file the
//       command writes, is removed and the disks synced before each run, so
//       that every run creates its output anew and no run waits for the
//       writeback of the previous one
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<unsigned char> ReadStream(const char* path, long offset, long length) {
    std::vector<unsigned char> stream(static_cast<std::size_t>(length));
    std::FILE* f = std::fopen(path, "rb");
    if (!f || std::fseek(f, offset, SEEK_SET) != 0 ||
        std::fread(stream.data(), 1, stream.size(), f) != stream.size()) {
        std::fprintf(stderr, "kova-bench-zlib: cannot read the stream of %s\n", path);
        std::exit(2);
    }
    std::fclose(f);
    return stream;
}

// Inflates into 32,768-byte pieces, handing each to `sink`.
template <typename Sink>
void Inflate(const std::vector<unsigned char>& stream, Sink sink) {
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<unsigned char*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    std::vector<unsigned char> window(32768);
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = window.data();
        zs.avail_out = static_cast<uInt>(window.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        sink(window.data(), window.size() - zs.avail_out);
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::fprintf(stderr, "kova-bench-zlib: the stream does not inflate\n");
        std::exit(3);
    }
}

int InflateCommand(char** argv) {
    const auto stream = ReadStream(argv[0], std::atol(argv[1]), std::atol(argv[2]));
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 2;
    Inflate(stream, [&](const unsigned char* p, std::size_t n) { std::fwrite(p, 1, n, out); });
    return std::fclose(out) == 0 ? 0 : 2;
}

int Deflate9Command(char** argv) {
    const auto stream = ReadStream(argv[0], std::atol(argv[1]), std::atol(argv[2]));
    std::vector<unsigned char> records;
    Inflate(stream, [&](const unsigned char* p, std::size_t n) { records.insert(records.end(), p, p + n); });
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&zs, records.size()));
    zs.next_in = records.data();
    zs.avail_in = static_cast<uInt>(records.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    std::printf("%lu %zu\n", zs.total_out, records.size());
    deflateEnd(&zs);
    return 0;
}

int TimeCommand(int runs, const char* output, char** command) {
    std::vector<long long> times;
    for (int i = 0; i < runs; ++i) {
        unlink(output);
        sync();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, command[0], &actions, nullptr, command, environ) != 0) {
            std::fprintf(stderr, "kova-bench-zlib: cannot run %s\n", command[0]);
            return 2;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "kova-bench-zlib: %s failed\n", command[0]);
            return 2;
        }
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%lld\n", times[times.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "inflate" && argc == 6) return InflateCommand(argv + 2);
    if (mode == "deflate9" && argc == 5) return Deflate9Command(argv + 2);
    if (mode == "time" && argc >= 5)
        return TimeCommand(std::max(1, std::atoi(argv[2])), argv[3], argv + 4);
    std::fprintf(stderr,
                 "usage: kova-bench-zlib inflate FILE OFFSET LENGTH OUT\n"
                 "       kova-bench-zlib deflate9 FILE OFFSET LENGTH\n"
                 "       kova-bench-zlib time RUNS OUTPUT COMMAND [ARG...]\n");
    return 1;
}

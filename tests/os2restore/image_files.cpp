/*
 * Makes pseudo-random diskette contents and has the kova tool pack them, with a stub, into a
 * self-restoring program. The bytes stay in the result next to the program's path, so a test can
 * compare what was restored with what went in.
 */
#include "tests/os2restore/image_files.h"

#include <chrono>
#include <functional>
#include <optional>
#include <random>

#include "tests/support/run_process.h"

namespace os2test {

// The same seed gives the same bytes, since the C++ standard fixes the output of mt19937. The size
// must be at least 512, because bytes 510 and 511 are written.
std::vector<uint8_t> RandomDiskette(uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random() >> 24);
    // No boot signature: the geometry comes from the size.
    bytes[510] = bytes[511] = 0;
    return bytes;
}

BuiltImage BuildImage(const TempDir& dir, const std::string& name, const std::string& password,
                      bool withTexts) {
    BuiltImage image;
    // The seed comes from the name, so images with different names normally differ in content as
    // well.
    image.Diskette = RandomDiskette(static_cast<uint32_t>(std::hash<std::string>{}(name)));
    const std::string disk = dir.Path(name + ".img");
    WriteBytes(disk, image.Diskette);
    image.Path = dir.Path(name + ".exe");
    std::vector<std::string> argv{KOVA_BINARY, "build", "-q",     "-o",
                                  image.Path,  disk,    "--stub", KOVA_STUB};
    if (withTexts) {
        WriteText(dir.Path("label.txt"), LabelText);
        WriteText(dir.Path("message.txt"), MessageText);
        WriteText(dir.Path("references.txt"), ReferencesText);
        argv.insert(argv.end(),
                    {"--label", dir.Path("label.txt"), "--message", dir.Path("message.txt"),
                     "--references", dir.Path("references.txt")});
    }
    if (!password.empty()) {
        // The password and text files have fixed names, so a further image in the same directory
        // overwrites them. That does no harm, as kova has finished before this function returns.
        WriteText(dir.Path("password.txt"), password + "\n");
        argv.insert(argv.end(), {"--password-file", dir.Path("password.txt")});
    }
    const kovatest::ProcessResult built =
        kovatest::RunProcess(argv, {}, std::nullopt, std::chrono::minutes(5));
    // A failed build is reported here and not thrown. Path and Diskette are filled in either way,
    // so callers must look at Built before they use the file.
    image.Built = built.ExitCode == 0;
    image.Output = built.Out + built.Err;
    return image;
}

}  // namespace os2test

/*
 * Calls outside tools to format a diskette image, writes two files into the work folder and copies
 * them onto the image. Each step needs the one before it, so the first missing tool or nonzero
 * exit code ends the run and its reason is returned.
 */
#include "tests/tools/disk_images.h"

#include "tests/tools/kova_process.h"

namespace kovatest {

std::string MakeFatImage(const std::string& path, int kilobytes, Formatter formatter,
                         const std::string& workDir) {
    const std::string mcopy = FindTool("mcopy");
    const std::string maker = FindTool(formatter == Formatter::MkfsFat ? "mkfs.fat" : "mformat");
    if (mcopy.empty() || maker.empty()) return "mtools or dosfstools are not installed";

    RunResult made;
    if (formatter == Formatter::MkfsFat) {
        // With -C mkfs.fat creates the image file itself and takes its size in 1,024-byte blocks,
        // so the kilobytes pass through unchanged.
        made = RunProgram(maker, {"-C", "-n", "KOVATEST", path, std::to_string(kilobytes)});
    } else {
        made = RunProgram(maker, {"-C", "-f", std::to_string(kilobytes), "-v", "KOVATEST", "-i", path, "::"});
    }
    if (made.ExitCode != 0) return "formatting failed: " + made.Err;

    // Files of about a third of the diskette, so that the data run through
    // many 32,768-byte chunks and tracks.
    const std::size_t size = static_cast<std::size_t>(kilobytes) * 1024 / 3;
    // For 1440 this is 1440 * 1024 / 3 = 491,520 bytes, exactly 15 chunks of 32,768.
    WriteBytes(workDir + "/DATA.BIN", SampleBytes(size, static_cast<uint32_t>(kilobytes)));
    WriteText(workDir + "/README.TXT", "A diskette made for the kova tests.\r\n");
    const RunResult copied =
        RunProgram(mcopy, {"-i", path, workDir + "/DATA.BIN", workDir + "/README.TXT", "::"});
    if (copied.ExitCode != 0) return "mcopy failed: " + copied.Err;
    return "";
}

}  // namespace kovatest

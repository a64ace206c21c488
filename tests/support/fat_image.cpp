/*
 * Builds a diskette image by running external tools: one formats a new image file, then mcopy puts
 * in each file by way of a staged copy in the work folder. The first failing step ends the work
 * and its error output becomes the returned reason.
 */
#include "tests/support/fat_image.h"

#include "tests/support/files.h"
#include "tests/support/run_process.h"

namespace kovatest {
namespace {

ProcessResult Tool(const std::vector<std::string>& argv) {
    return RunProcess(argv, {}, std::nullopt, std::chrono::seconds(60));
}

}  // namespace

std::string MakeFatImage(const std::string& path, int kilobytes, Formatter formatter,
                         const std::vector<FatFile>& files, const std::string& workDir) {
    const std::string mcopy = FindTool("mcopy");
    const std::string maker = FindTool(formatter == Formatter::MkfsFat ? "mkfs.fat" : "mformat");
    if (mcopy.empty() || maker.empty()) return "mtools or dosfstools are not installed";

    const std::string size = std::to_string(kilobytes);
    // mkfs.fat takes the size last, as a count of 1024-byte blocks, while mformat takes it through
    // -f, which accepts standard diskette sizes such as 1440.
    const ProcessResult made =
        formatter == Formatter::MkfsFat
            ? Tool({maker, "-C", "-n", "KOVATEST", path, size})
            : Tool({maker, "-C", "-f", size, "-v", "KOVATEST", "-i", path, "::"});
    if (made.ExitCode != 0) return "formatting failed: " + made.Err;

    for (const FatFile& file : files) {
        const std::string staged = workDir + "/" + file.Name;
        WriteBytes(staged, file.Bytes);
        const ProcessResult copied = Tool({mcopy, "-i", path, staged, "::" + file.Name});
        if (copied.ExitCode != 0) return "mcopy failed: " + copied.Err;
    }
    return "";
}

}  // namespace kovatest

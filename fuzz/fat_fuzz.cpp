// The FAT reader over any bytes as a diskette: reading the tree and every file
// ends, within bounds, either with a listing or with one ToolError(ExitInput)
// that says "no FAT filesystem" or "damaged FAT filesystem"; a file read is
// exactly as long as its entry says, and no cluster is read for two files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/filesystem/fat_reader.h"
#include "tools/filesystem/fat_summary.h"
#include "tools/output/tool_error.h"

namespace {

void CheckError(const tools::ToolError& error) {
    const std::string what = error.what();
    if (error.Code() != tools::ExitInput)
        fuzz::OracleFailed("the FAT reader ended with code " + std::to_string(error.Code()));
    if (what.rfind("no FAT filesystem: ", 0) != 0 && what.rfind("damaged FAT filesystem: ", 0) != 0)
        fuzz::OracleFailed("the FAT reader's error says neither what nor why: " + what);
}

void ReadEveryFile(std::span<const uint8_t> disk, const tools::FatTree& tree) {
    tools::ClusterClaims claims(tree.Layout.Clusters);
    uint64_t total = 0;
    for (std::size_t d = 0; d < tree.Directories.size(); ++d)
        for (const tools::FatEntry& e : tree.Directories[d].Entries) {
            if (e.IsDirectory()) continue;
            const auto bytes = tools::ReadFatFile(
                disk, tree, e, tools::DirectoryPath(tree, static_cast<int>(d)) + "/" + e.Name,
                claims);
            if (bytes.size() != e.Size) fuzz::OracleFailed("a file read is not its entry's size");
            total += bytes.size();
        }
    // Each cluster went to one file at most.
    if (total > uint64_t{tree.Layout.Clusters} * tree.Layout.ClusterBytes())
        fuzz::OracleFailed("the files read hold more than the filesystem");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> disk(data, size);
    try {
        const tools::FatTree tree = tools::ReadFatTree(disk);
        if (tree.Directories.empty()) fuzz::OracleFailed("a tree without its root");
        for (const auto& directory : tree.Directories)
            if (directory.Depth > tools::MaxFatDepth) fuzz::OracleFailed("directories too deep");
        ReadEveryFile(disk, tree);
    } catch (const tools::ToolError& error) {
        CheckError(error);
    }
    // kova info's summary never throws.
    tools::SummarizeFat(disk);
    return 0;
}

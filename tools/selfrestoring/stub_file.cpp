/*
 * Locates the stub program and makes it the head of a self-restoring file, padded so that the
 * image can follow directly.
 */
#include "tools/selfrestoring/stub_file.h"

#include <filesystem>

#include "image/stub_slot.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"

namespace tools {

std::string DefaultStubPath() {
    std::error_code error;
    // The link names the running executable, so the search depends neither on the working
    // directory nor on how the program was called. The error_code overloads do not throw on a file
    // system error, so a candidate that cannot be examined is passed over.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path dir = self.parent_path();
        // Beside the tool, where it is installed (PREFIX/lib/kova), and in the build tree.
        for (const auto& candidate : {dir / "kova-stub", dir / ".." / "lib" / "kova" / "kova-stub",
                                      dir / ".." / "stub" / "kova-stub"})
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    throw ToolError(ExitInput, "no kova-stub beside the kova program; give one with --stub FILE");
}

PreparedStub PrepareStub(const std::string& path) {
    PreparedStub stub;
    stub.Prefix = ReadWholeFile(path, LargestStubBytes, "any kova stub");
    const long slot = image::FindSlot(stub.Prefix.data(), stub.Prefix.size());
    if (slot < 0)
        throw ToolError(ExitInput, path + " is not a kova stub (it holds no single slot marker)");
    // Derived from the size before padding: a stub of 70,000 bytes gives 70,144, and the resize
    // below adds 144 zeros.
    stub.ImageOffset = image::ImageOffsetFor(stub.Prefix.size());
    stub.BaseOffset = image::DefaultPasswordBaseOffset;
    image::WriteSlot(stub.Prefix.data() + slot, stub.ImageOffset, stub.BaseOffset);
    stub.Prefix.resize(stub.ImageOffset, 0);
    return stub;
}

}  // namespace tools

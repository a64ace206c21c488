/*
 * Builds a folder under a hidden temporary name and publishes it with one rename. The constructor
 * makes the work folder, MakeFolder fills it, and Commit sets its mode, looks at the target again
 * and renames. Until committed_ is set, the destructor deletes the work folder.
 */
#include "tools/output/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/output/tool_error.h"

namespace tools {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw ToolError(ExitOutput, "cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

OutputFolder::OutputFolder(std::string path) : path_(std::move(path)) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as existing.
    if (lstat(path_.c_str(), &st) == 0)
        throw ToolError(ExitOutput, path_ + " exists already: kova makes a new folder there");
    const std::filesystem::path final(path_);
    const std::filesystem::path parent = final.parent_path().empty() ? "." : final.parent_path();
    // For out/disk the pattern is out/.disk.kova-XXXXXX; sharing the parent folder lets rename
    // move it without copying.
    std::string pattern = (parent / ("." + final.filename().string() + ".kova-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) Fail(path_, errno);
    work_ = name.data();
}

OutputFolder::~OutputFolder() {
    if (committed_) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
}

void OutputFolder::MakeFolder(const std::string& relative) {
    const std::string made = work_ + "/" + relative;
    if (mkdir(made.c_str(), 0777) != 0) Fail(path_ + "/" + relative, errno);
}

void OutputFolder::Commit() {
    // mkdtemp made the folder for this user alone; it gets what the umask leaves.
    const mode_t mask = umask(0);
    // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives
    // mode 0755.
    umask(mask);
    if (chmod(work_.c_str(), 0777 & ~mask) != 0) Fail(path_, errno);
    // The target may have appeared since the constructor looked, and rename would replace an empty
    // folder.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0)
        throw ToolError(ExitOutput, path_ + " exists already: kova makes a new folder there");
    if (rename(work_.c_str(), path_.c_str()) != 0) Fail(path_, errno);
    committed_ = true;
}

}  // namespace tools

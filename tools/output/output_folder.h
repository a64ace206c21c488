// A folder that appears only once it is complete: made under a temporary name
// beside its final one and renamed into place by Commit; without Commit it is
// removed with all it holds. A folder that exists already is refused: nothing
// is merged into it or replaced.
#pragma once

#include <string>

namespace tools {

class OutputFolder {
public:
    // Throws ToolError(ExitOutput) when `path` exists or its temporary
    // folder cannot be made.
    explicit OutputFolder(std::string path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where the contents go until Commit.
    const std::string& WorkPath() const { return work_; }
    // Makes the folder `relative` (its parent made already) inside it.
    void MakeFolder(const std::string& relative);
    void Commit();

private:
    std::string path_;
    std::string work_;
    bool committed_ = false;
};

}  // namespace tools

// A scratch folder for one test or suite, removed with everything in it at the
// end of its scope.
#pragma once

#include <string>

namespace kovatest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder itself, or a name inside it.
    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace kovatest

// A private runtime folder for the window program when the session names none.
//
// Without XDG_RUNTIME_DIR, Qt complains on standard error and falls back to a folder of its
// own under the temporary folder, and complains again when that cannot be made (a read-only
// /tmp); it complains too of one that is missing, not the user's or not of mode 0700. The
// stub gives the program a fresh folder of mode 0700 instead, and removes it with whatever
// is in it once the program has ended.
#pragma once

#include <string>

namespace stub {

class RuntimeFolder {
public:
    // Makes the folder unless XDG_RUNTIME_DIR names one Qt takes as it is: under TMPDIR,
    // /tmp or /dev/shm, the first that takes it. Path() stays empty when the session's
    // folder is fine or none could be made (Qt then does as it always does).
    RuntimeFolder();
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace stub

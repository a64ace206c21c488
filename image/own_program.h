// Where the restorers find their own file. The name they were started under
// may be a copy without ".exe", a symlink or a bare name found through PATH;
// when that name (with the ".exe" rule) does not open, the system's own name
// for the running program still does. The name as given comes first because
// a window program started from memory is not the self-restoring file: the
// stub hands it the file's real name.
#pragma once

namespace image {

// A file name that opens the running program's file.
const char* RunningProgramFile();

// Names the self-restoring file for RunningProgramFile: the window program,
// which runs from memory, is told the file's real path by the stub.
void SetRunningProgramFile(const char* path);

}  // namespace image

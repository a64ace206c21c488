/*
 * Gives the path set earlier, or the system's link to the running program.
 */
#include "image/own_program.h"

namespace image {

namespace {

const char* namedFile = nullptr;

}  // namespace

const char* RunningProgramFile() { return namedFile ? namedFile : "/proc/self/exe"; }

// Only the pointer is kept, so the string must outlive later lookups.
void SetRunningProgramFile(const char* path) { namedFile = path; }

}  // namespace image

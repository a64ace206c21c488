#include "image/own_program.h"

namespace image {

const char* RunningProgramFile() { return "/proc/self/exe"; }

}  // namespace image

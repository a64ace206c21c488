// Processors without a carry-less multiply kernel in this build: the tables.
#include "image/checksum_kernels.h"

namespace image {

ChecksumKernel FoldingChecksum() { return nullptr; }
ChecksumKernel WideFoldingChecksum() { return nullptr; }

}  // namespace image

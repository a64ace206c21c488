/*
 * Builds a print job's title from the program path's last component and one of three words; a
 * null, empty or slash-ended path gives "kova".
 */
#include "image/print_title.h"

#include <cstring>

namespace image {

std::string PrintJobTitle(const char* programName, uint16_t kind) {
    const char* name = programName ? programName : "";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    const char* text = kind == 1 ? "label" : kind == 2 ? "references" : "message";
    return std::string(*name ? name : "kova") + " " + text;
}

}  // namespace image

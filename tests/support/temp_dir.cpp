/*
 * Ties a uniquely named scratch folder to an object's lifetime.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kovatest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so path_ is set afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Taking an error code keeps a failed removal from throwing here.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kovatest

/*
 * Moves whole files through binary streams, so bytes and line ends pass unchanged. A file that
 * cannot be opened reads as empty, just like an empty one; a caller that must tell them apart
 * needs a separate check.
 */
#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kovatest {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Also true for a folder; a link counts only when its target exists.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kovatest

// Whole files as bytes or text, for test set-ups and checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovatest {

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);

}  // namespace kovatest

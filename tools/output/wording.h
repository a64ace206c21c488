// Small pieces of the tool's English: the article a name takes and counted
// nouns, so that a message never says "a ImageDisk" or "1 retries".
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// "an ImageDisk", "a TeleDisk", "an extended CPCEMU DSK": "an" before a
// vowel letter. The names this tool speaks of are said as words, not
// spelt out, so the letter decides.
std::string WithArticle(const std::string& name);

// "1 retry", "2 retries", "0 retries".
std::string Counted(uint64_t count, const char* one, const char* many);

}  // namespace tools

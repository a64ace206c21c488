// Code page 850, the character set of every text inside an image, to and from
// the UTF-8 of the user's files and terminal, with the place of a character
// the code page lacks for the builder's error messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tools {

// Where a UTF-8 text cannot be carried in code page 850.
struct Cp850Problem {
    std::size_t Line = 0;      // 1-based line of the offending character
    std::size_t Column = 0;    // 1-based character position within the line
    std::string Character;     // the offending character as UTF-8 (or its bytes)
    bool InvalidUtf8 = false;  // the bytes are not UTF-8 at all
};

// Converts UTF-8 to code page 850; nullopt with `problem` filled when the text
// is not UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp850(const std::string& utf8, Cp850Problem& problem);

// Converts code page 850 to UTF-8; every byte has a character.
std::string Cp850ToUtf8(const std::string& cp850);

// Describes a problem for an error message: "line 3, column 7: '€' (U+20AC)
// has no code page 850 character".
std::string DescribeProblem(const Cp850Problem& problem);

// The same without the place: "'€' (U+20AC) has no code page 850 character".
std::string DescribeCharacter(const Cp850Problem& problem);

}  // namespace tools

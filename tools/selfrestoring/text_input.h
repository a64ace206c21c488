// The texts that travel with an image (label, message to the user, technical
// references) and the password, read from the user's UTF-8 files and command
// line into the code page 850 the restorers show and print.
#pragma once

#include <string>

namespace tools {

// Reads a UTF-8 text file: a byte order mark is dropped, line ends become
// CR LF and the file's final line end is dropped (the restorers end a printed
// text with CR LF themselves). Throws ToolError(ExitInput) naming the file and
// line of a character that code page 850 lacks, or of a NUL byte.
std::string LoadLabelText(const std::string& path);

// The same conversion on text in memory; `origin` names it in errors.
std::string ConvertLabelText(const std::string& utf8, const std::string& origin);

// A password as the restorers compare it: UTF-8 to code page 850, at most 12
// characters, a to z upper-cased. Throws ToolError(ExitPassword) for an empty
// or too long password or a character the code page lacks; the message never
// repeats the password.
std::string PreparePassword(const std::string& utf8);

// The first line of a password file ("-" for standard input), without its
// line end.
std::string ReadPasswordFile(const std::string& path);

}  // namespace tools

/*
 * Converts user text from UTF-8 to code page 850 and brings it into the form the restorers expect.
 * Label texts get uniform line ends; passwords are checked and upper-cased. ReadPasswordFile gives
 * back raw UTF-8, which still has to go through PreparePassword.
 */
#include "tools/selfrestoring/text_input.h"

#include <algorithm>
#include <cstring>

#include "image/password.h"
#include "tools/output/file_io.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/code_page.h"

namespace tools {

std::string ConvertLabelText(const std::string& utf8, const std::string& origin) {
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + nul, '\n'));
        throw ToolError(ExitInput, origin + ": line " + std::to_string(line) +
                                       ": a NUL byte, which a text cannot carry");
    }
    Cp850Problem problem;
    const auto converted = Utf8ToCp850(text, problem);
    if (!converted) throw ToolError(ExitInput, origin + ": " + DescribeProblem(problem));

    // Lines end in CR LF whatever the file used; the last line end goes.
    std::string lines;
    for (std::size_t i = 0; i < converted->size(); ++i) {
        const char c = (*converted)[i];
        // Drops the CR of a CR LF pair, since the LF adds its own; otherwise the pair would become
        // CR CR LF. A CR without an LF after it is kept.
        if (c == '\r' && i + 1 < converted->size() && (*converted)[i + 1] == '\n') continue;
        if (c == '\n') lines += "\r\n";
        else lines += c;
    }
    // Removes one line end only, so a text that ends in a blank line keeps the CR LF before it.
    if (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0)
        lines.erase(lines.size() - 2);
    return lines;
}

std::string LoadLabelText(const std::string& path) {
    return ConvertLabelText(ReadTextFile(path), path);
}

std::string PreparePassword(const std::string& utf8) {
    if (utf8.empty())
        throw ToolError(ExitPassword,
                        "the password is empty (an empty check text means no "
                        "password; leave --password out for an open image)");
    Cp850Problem problem;
    const auto converted = Utf8ToCp850(utf8, problem);
    if (!converted)
        throw ToolError(ExitPassword,
                        "the password holds a character that code page 850 lacks "
                        "or bytes that are not UTF-8");
    // The cast keeps code page bytes of 80 and above from counting as negative and being refused.
    // NUL is refused here too, so the return below, which stops at the first NUL, loses nothing.
    for (const char c : *converted)
        if (static_cast<unsigned char>(c) < 0x20)
            throw ToolError(ExitPassword, "the password holds a control character");
    // Measured after conversion, where a character is one byte: twelve letters é take 24 bytes in
    // UTF-8 but pass as 12. The check also keeps the memcpy inside the buffer and leaves room for
    // the ending NUL.
    if (converted->size() > image::MaxPasswordLength)
        throw ToolError(ExitPassword, "the password has " + std::to_string(converted->size()) +
                                          " characters; the restorers take at most " +
                                          std::to_string(image::MaxPasswordLength));
    char text[image::MaxPasswordLength + 1] = {};
    std::memcpy(text, converted->data(), converted->size());
    image::UpperCasePassword(text);
    return text;
}

std::string ReadPasswordFile(const std::string& path) {
    std::string content = ReadFirstLine(path, LargestPasswordFileBytes);
    // A file with CR LF line ends leaves a CR here, which PreparePassword would refuse as a
    // control character.
    if (!content.empty() && content.back() == '\r') content.pop_back();
    return content;
}

}  // namespace tools

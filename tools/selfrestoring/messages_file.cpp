/*
 * Turns a numbered, escaped text file into a gapless vector of code page 850 texts and back again.
 * Parsing goes line by line: Unescape works on the UTF-8 text, Utf8ToCp850 converts the result,
 * and a map keyed by entry number holds it until the whole file is read and gaps can be seen.
 * ValidateMessages is a separate pass that parsing does not call, so the caller has to run it to
 * enforce what the record and the restorers need. Writing converts to UTF-8 first and escapes
 * afterwards, the reverse of reading.
 */
#include "tools/selfrestoring/messages_file.h"

#include <cstdio>
#include <map>

#include "image/message_table.h"
#include "image/record_parser.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/code_page.h"

namespace tools {
namespace {

constexpr std::size_t MaxEntries = 16383;     // the record's pointer array
constexpr std::size_t MaxRecordText = 65535;  // the record's text bytes

[[noreturn]] void Fail(const std::string& path, std::size_t line, const std::string& what) {
    throw ToolError(ExitInput, path + ": line " + std::to_string(line) + ": " + what);
}

// Gives -1 for a character that is no hexadecimal digit; Unescape uses the same value for a digit
// that lies beyond the end of the text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes the escapes of one text; the text may stand in double quotes, which
// keeps leading and trailing spaces visible.
std::string Unescape(const std::string& body, const std::string& path, std::size_t line) {
    // A quote delimits the text only when it is the first character; in an unquoted text such as
    // a"b it is kept like any other.
    const bool quoted = !body.empty() && body.front() == '"';
    bool closed = false;
    std::string out;
    for (std::size_t i = quoted ? 1 : 0; i < body.size(); ++i) {
        const char c = body[i];
        // An escaped quote never gets here, because the backslash branch below consumes both
        // characters. This one closes the text, and nothing may follow it, not even a space.
        if (quoted && c == '"') {
            if (i + 1 != body.size()) Fail(path, line, "the text goes on after its closing quote");
            closed = true;
            break;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) Fail(path, line, "the text ends with a lone backslash");
        switch (body[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                // The bounds tests come first, so a text ending in \x4 gives lo = -1 and fails
                // instead of reading past the end. For \x1B, hi is 1 and lo is 11, which makes 27.
                const int hi = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
                const int lo = i + 2 < body.size() ? HexValue(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) Fail(path, line, "\\x needs two hexadecimal digits");
                const int value = hi * 16 + lo;
                if (value == 0) Fail(path, line, "\\x00: a text cannot hold a NUL byte");
                // Escapes are undone before the conversion from UTF-8, where a lone byte of 80 or
                // more is no valid character. Below 80 a byte and its UTF-8 form are the same.
                if (value >= 0x80)
                    Fail(path, line,
                         "\\x escapes stand for control bytes (below 80); write other "
                         "characters as they are");
                out += static_cast<char>(value);
                // Exactly two digits are taken, so \x1B4 is the byte 1B followed by the character
                // 4.
                i += 2;
                break;
            }
            default:
                Fail(path, line,
                     std::string("unknown escape \\") + body[i] +
                         " (known: \\n \\t \\r \\\" \\\\ \\xHH)");
        }
    }
    if (quoted && !closed) Fail(path, line, "the text opens a double quote that it does not close");
    return out;
}

// Spells out the letters from image::ExpectedConversions for an error message: "sX" becomes "%s
// %X", and a letter other than s or X is shown as %lu.
std::string KindsInWords(const char* kinds) {
    std::string words;
    for (const char* k = kinds; *k; ++k) {
        if (!words.empty()) words += " ";
        words += *k == 's' ? "%s" : *k == 'X' ? "%X" : "%lu";
    }
    return words;
}

}  // namespace

std::vector<std::string> ParseMessagesFile(const std::string& utf8, const std::string& path) {
    std::map<std::size_t, std::string> entries;
    std::map<std::size_t, std::size_t> lineOf;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a byte order mark
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        // With no newline left, end is the size, so start passes it and the loop stops. A newline
        // at the very end of the file adds no empty line.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) Fail(path, lineNumber, "a NUL byte");
        if (line.empty() || line[0] == '#') continue;

        const std::size_t tab = line.find('\t');
        // Without a tab the whole line is taken as the number, so a line holding just 7 gives
        // entry 7 an empty text.
        const std::string number = line.substr(0, tab);
        // Five digits keep the value below 100,000, so std::stoul cannot run out of range. Leading
        // zeros pass: 007 and 7 are the same entry and count as a duplicate.
        bool digits = !number.empty() && number.size() <= 5;
        for (const char c : number) digits = digits && c >= '0' && c <= '9';
        if (!digits)
            Fail(path, lineNumber, "expected an entry number, a tab and the text (\"N<TAB>text\")");
        const std::size_t index = std::stoul(number);
        if (index >= MaxEntries)
            Fail(path, lineNumber,
                 "entry " + number + " is beyond the last possible entry (" +
                     std::to_string(MaxEntries - 1) + ")");
        if (entries.count(index))
            Fail(path, lineNumber,
                 "entry " + std::to_string(index) + " was already given on line " +
                     std::to_string(lineOf[index]));
        const std::string raw = tab == std::string::npos ? "" : line.substr(tab + 1);
        const std::string text = Unescape(raw, path, lineNumber);
        Cp850Problem problem;
        const auto converted = Utf8ToCp850(text, problem);
        if (!converted) Fail(path, lineNumber, DescribeCharacter(problem));
        entries[index] = *converted;
        lineOf[index] = lineNumber;
    }
    if (entries.empty()) throw ToolError(ExitInput, path + ": no entries");
    // The map is ordered, so its last key is the highest entry. With 0, 1 and 3 given, count is 4
    // and the loop stops at the missing 2; without gaps, the position in texts equals the entry
    // number.
    const std::size_t count = entries.rbegin()->first + 1;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries.count(i))
            throw ToolError(ExitInput, path + ": entry " + std::to_string(i) +
                                           " is missing (entries 0 to " +
                                           std::to_string(count - 1) + " must all be given)");
        texts.push_back(entries[i]);
    }
    return texts;
}

// Throws at the first broken rule, and the order matters. The minimum count comes first because
// the fixed entries indexed further down must exist, and the maximum keeps the uint16_t cast in
// the loop from wrapping.
void ValidateMessages(const std::vector<std::string>& texts, const std::string& origin) {
    const auto fail = [&](const std::string& what) {
        throw ToolError(ExitInput, origin + ": " + what);
    };
    if (texts.size() < image::MinimumMessageCount)
        fail("the message set has " + std::to_string(texts.size()) +
             " entries; the restorers need " + std::to_string(image::MinimumMessageCount) +
             " (0 to " + std::to_string(image::MinimumMessageCount - 1) + ")");
    if (texts.size() > MaxEntries) fail("more than " + std::to_string(MaxEntries) + " entries");
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The checks below pass c_str(), which would show them just the part before an inner NUL.
        if (texts[i].find('\0') != std::string::npos)
            fail("entry " + std::to_string(i) + " holds a NUL byte");
        bytes += texts[i].size() + 1;
        if (const char* kinds = image::ExpectedConversions(static_cast<uint16_t>(i))) {
            if (!image::FormatHasConversions(texts[i].c_str(), kinds))
                fail("entry " + std::to_string(i) + " is used as a format and must hold exactly " +
                     "the conversions " + KindsInWords(kinds) +
                     " in this order (flags allowed, widths and precisions up to " +
                     std::to_string(image::MaxFormatWidth) +
                     ", a literal percent written %%); it " + "holds " +
                     EscapeText(Cp850ToUtf8(texts[i])));
        }
    }
    if (bytes > MaxRecordText)
        fail("the texts hold " + std::to_string(bytes) + " bytes with their NULs; a record holds " +
             "at most " + std::to_string(MaxRecordText));
    if (texts[image::MsgHelpFormatShort].size() > texts[image::MsgHelpFormat].size())
        fail("entry 24 (" + std::to_string(texts[image::MsgHelpFormatShort].size()) +
             " bytes) is copied over entry 14 and must not be longer than it (" +
             std::to_string(texts[image::MsgHelpFormat].size()) + " bytes)");
    for (uint16_t i = image::MsgPrinterPort1; i <= image::MsgPrinterPort3; ++i)
        if (!image::IsPrinterDeviceName(texts[i].c_str()))
            fail("entry " + std::to_string(i) + " names the printer port that the restorers open " +
                 "and must be a printer device (lpt1, lpt2, lpt3 or prn); it holds " +
                 EscapeText(Cp850ToUtf8(texts[i])));
}

// Unescape turns the result back into the same text, provided it holds no NUL: that would be
// written as \x00, which Unescape refuses.
std::string EscapeText(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The cast matters where char is signed: UTF-8 bytes of 80 and above would be
                // negative there, count as below 20 and come out as escapes that Unescape rejects.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The first line starts with #, so ParseMessagesFile skips it. Line breaks inside a text become
// \n, which keeps each entry on one line.
std::string FormatMessagesFile(const std::vector<std::string>& texts) {
    std::string out =
        "# kova message set: one entry per line, \"N<TAB>text\"; escapes \\n \\t \\r \\\" \\\\ "
        "\\xHH\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += std::to_string(i) + "\t" + EscapeText(Cp850ToUtf8(texts[i])) + "\n";
    return out;
}

}  // namespace tools

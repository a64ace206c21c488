// Code page 850 <-> Unicode for the texts that cross the window system's interface, and the
// "~" mnemonics of control texts.
#include "platform/os2/win/text_cp850.h"

#include "encoding/cp850.h"

namespace pmwin {

// A null pointer and an empty text both give an empty string, so callers need no check of their
// own.
QString FromCp850(const char* text) {
    QString out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != '\0'; ++p) {
        const char32_t u = cp850::ToUnicode(static_cast<std::uint8_t>(*p));
        out.append(QChar(static_cast<char16_t>(u)));
    }
    return out;
}

std::string ToCp850(const QString& text, char replacement) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        const auto byte = cp850::FromUnicode(c.unicode());
        // A character without a code page 850 byte still yields one byte, so the result keeps the
        // length in QChars.
        out.push_back(byte ? static_cast<char>(*byte) : replacement);
    }
    return out;
}

QString MnemonicText(const char* text) {
    QString in = FromCp850(text);
    QString out;
    bool marked = false;
    for (QChar c : in) {
        if (c == QLatin1Char('&')) {
            out.append(QLatin1String("&&"));
        } else if (c == QLatin1Char('~') && !marked) {
            out.append(QLatin1Char('&'));
            marked = true;
        } else {
            out.append(c);
        }
    }
    return out;
}

QChar MnemonicLetter(const char* text) {
    if (text == nullptr) return {};
    for (const char* p = text; *p != '\0'; ++p) {
        // A "~" that ends the text marks nothing, which also guarantees that the one-character
        // string below converts to something at(0) can return.
        if (*p == '~' && p[1] != '\0') {
            const char one[2] = {p[1], '\0'};
            return FromCp850(one).at(0).toUpper();
        }
    }
    return {};
}

}  // namespace pmwin

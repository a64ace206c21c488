// Texts cross the window system's interface in code page 850; Qt holds them as Unicode.
#pragma once

#include <QString>
#include <string>

namespace pmwin {

QString FromCp850(const char* text);
// Characters without a code page 850 form become `replacement`.
std::string ToCp850(const QString& text, char replacement = '?');
// What an entry field hands back for a typed character that has no code page 850 form: the
// control character SUB, which no key types, so that a caller can tell it from a typed '?'.
inline constexpr char kUnmappedCharacter = 0x1A;
// A control text with its "~" mnemonic as Qt writes it: the first "~" becomes "&", and a
// literal "&" becomes "&&".
QString MnemonicText(const char* text);
// The upper-case letter after the first "~", or a null character.
QChar MnemonicLetter(const char* text);

}  // namespace pmwin

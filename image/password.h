// Password protection: the sector data of a protected image are stored through
// the inverse of a byte substitution derived from the password and from the
// bytes of the restorer's own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace image {

inline constexpr std::size_t MaxPasswordLength = 12;

extern uint8_t SubstitutionTable[256];  // clear byte = SubstitutionTable[stored byte]
extern uint8_t UsedMarks[256];
extern char PasswordText[MaxPasswordLength + 1];
extern char DecodedCheck[MaxPasswordLength + 1];

// Gives the byte at a file offset from 0 to ImageOffset.
using FileByteAt = std::function<uint8_t(uint32_t offset)>;

// The derivation: from offset `start` onward to `imageOffset` inclusive, then
// from 0 again, each byte v that is not k and has no entry yet gets entry k.
// False when it cannot finish (a byte value missing from the file's bytes, or
// only 255 left for k = 255); the table is then incomplete.
bool DeriveSubstitutionTable(uint32_t start, uint32_t imageOffset, const FileByteAt& byteAt,
                             uint8_t table[256]);

// Start offset of the derivation for a password: PasswordBaseOffset plus the
// sum of its bytes taken unsigned.
uint32_t DerivationStart(const char* password, uint32_t baseOffset);

// Makes SubstitutionTable the identity, the table of an image without a password.
void ResetSubstitutionTable();
bool SubstitutionTableIsIdentity();
// The identity table, no marks and both texts empty: no password typed yet.
void ResetPasswordState();

// Fills SubstitutionTable: the identity when PasswordRequired is 0, otherwise
// the derivation over ImageFile's bytes, with ImageFile's position put back.
// False when the derivation cannot finish.
bool BuildSubstitutionTable(const char* password);

// Upper-cases a to z in place; every other byte stays as typed.
void UpperCasePassword(char* text);

// The check of a typed password against the label record's check text: upper-
// cases `typed` into PasswordText, builds the table from it, decodes the check
// text into DecodedCheck and compares. False for a wrong password, a check
// text longer than 12, or a derivation that cannot finish.
bool CheckPassword(const char* typed);

// True when the label record's check text can match a password at all: it
// exists, fits the label record and is at most 12 characters long.
bool CheckTextUsable();

// For tools that build protected images: the inverse table (stored byte for a
// clear byte) and the check text (length byte + the password's characters
// each replaced by its stored value).
void InvertTable(const uint8_t table[256], uint8_t inverse[256]);
std::size_t MakeCheckText(const char* upperPassword, const uint8_t table[256], uint8_t* out);

}  // namespace image

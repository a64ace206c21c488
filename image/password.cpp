/*
 * Derives the byte substitution of a protected image from the password and the program's own file,
 * and checks a typed password with it. CheckPassword upper-cases the text, has
 * BuildSubstitutionTable fill the shared SubstitutionTable, then decodes the label record's check
 * text through that table and compares. The label record, PasswordRequired, the offsets and
 * ImageFile must therefore be set first. A failed check leaves its own table in place, so sector
 * data may be decoded only after a successful one.
 */
#include "image/password.h"

#include <array>
#include <cstring>
#include <vector>

#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"

namespace image {

uint8_t SubstitutionTable[256];
uint8_t UsedMarks[256];
char PasswordText[MaxPasswordLength + 1];
char DecodedCheck[MaxPasswordLength + 1];

namespace {
constexpr std::array<uint8_t, 256> kIdentityTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}();
}  // namespace

void ResetSubstitutionTable() {
    std::memcpy(SubstitutionTable, kIdentityTable.data(), kIdentityTable.size());
}

void ResetPasswordState() {
    ResetSubstitutionTable();
    std::memset(UsedMarks, 0, sizeof UsedMarks);
    std::memset(PasswordText, 0, sizeof PasswordText);
    std::memset(DecodedCheck, 0, sizeof DecodedCheck);
}

// A finished derivation never maps a byte to itself, so it cannot be mistaken for the identity.
bool SubstitutionTableIsIdentity() {
    return std::memcmp(SubstitutionTable, kIdentityTable.data(), kIdentityTable.size()) == 0;
}

bool DeriveSubstitutionTable(uint32_t start, uint32_t imageOffset, const FileByteAt& byteAt,
                             uint8_t table[256]) {
    uint8_t used[256] = {};
    std::memset(table, 0, 256);
    uint32_t p = start;
    unsigned k = 0;
    // Without progress over one whole cycle of the file's bytes the
    // derivation can never finish: some value is missing, or only k itself
    // is left.
    uint64_t stepsWithoutProgress = 0;
    // One cycle is imageOffset + 1 bytes, plus one when start lies beyond imageOffset, so the
    // limit is passed only after every offset has been tried with the same k.
    const uint64_t cycle = static_cast<uint64_t>(imageOffset) + 2;
    while (k < 256) {
        const uint8_t v = byteAt(p);
        // Each value gets one entry and each k is given once, so a finished table is a permutation
        // and can be inverted. With bytes 0, 5, 5, 1, 0: 0 equals k and is skipped, 5 gets 0, the
        // second 5 is used, 1 equals k, and 0 then gets 1.
        if (v != k && !used[v]) {
            table[v] = static_cast<uint8_t>(k);
            used[v] = 1;
            ++k;
            stepsWithoutProgress = 0;
        } else if (++stepsWithoutProgress > cycle) {
            std::memcpy(UsedMarks, used, sizeof used);
            return false;
        }
        p = p < imageOffset ? p + 1 : 0;
    }
    std::memcpy(UsedMarks, used, sizeof used);
    return true;
}

// Base 1000 and "AB" give 1000 + 65 + 66 = 1131. Bytes above 127 must be added unsigned, or the
// start would depend on whether the platform's char is signed.
uint32_t DerivationStart(const char* password, uint32_t baseOffset) {
    uint32_t p = baseOffset;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(password); *c; ++c)
        p += *c;
    return p;
}

namespace {

// Reads the own file in blocks so the derivation does not cost one system
// call per byte; it yields the same byte sequence as reading byte by byte.
class BufferedFileBytes {
public:
    uint8_t At(uint32_t offset) {
        // A block begins at the offset asked for: a miss at 5000 can serve up to 9095. The jump
        // back to 0 causes a new fill, and an offset where nothing could be read gives 0.
        if (offset < start_ || offset >= start_ + count_) Fill(offset);
        return offset - start_ < count_ ? buffer_[offset - start_] : 0;
    }

private:
    void Fill(uint32_t offset) {
        uint32_t position = 0;
        LastResult = ImageFile->Seek(static_cast<int32_t>(offset), 0, position);
        uint16_t got = 0;
        LastResult = ImageFile->Read(buffer_, sizeof buffer_, got);
        start_ = offset;
        count_ = got;
    }

    uint8_t buffer_[4096] = {};
    uint32_t start_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

bool BuildSubstitutionTable(const char* password) {
    std::memset(SubstitutionTable, 0, sizeof SubstitutionTable);
    std::memset(UsedMarks, 0, sizeof UsedMarks);
    if (!PasswordRequired) {
        ResetSubstitutionTable();
        return true;
    }
    uint32_t remembered = 0;
    // The derivation moves the position of the shared ImageFile, so it is remembered here and put
    // back before returning, whether or not the derivation finished.
    LastResult = ImageFile->Seek(0, 1, remembered);

    BufferedFileBytes bytes;
    const bool finished = DeriveSubstitutionTable(
        DerivationStart(password ? password : "", PasswordBaseOffset), ImageOffset,
        [&bytes](uint32_t offset) { return bytes.At(offset); }, SubstitutionTable);

    uint32_t position = 0;
    LastResult = ImageFile->Seek(static_cast<int32_t>(remembered), 0, position);
    return finished;
}

// Works on the ASCII range alone; a locale's rules could change other bytes and with them the
// derivation's start.
void UpperCasePassword(char* text) {
    for (char* c = text; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

// Makes the same tests as CheckPassword but needs no password and touches no table; keep the two
// in step. A length byte of 12 needs 13 bytes inside the block.
bool CheckTextUsable() {
    if (LabelRecord.Count < 4 || !LabelRecord.Texts[3]) return false;
    const auto* check = reinterpret_cast<const uint8_t*>(LabelRecord.Texts[3]);
    const auto* blockEnd =
        reinterpret_cast<const uint8_t*>(LabelRecord.Block) + LabelRecord.BlockLength;
    const unsigned length = check[0];
    return length <= MaxPasswordLength && check + 1 + length <= blockEnd;
}

bool CheckPassword(const char* typed) {
    std::memset(PasswordText, 0, sizeof PasswordText);
    // At most 12 characters are copied, so the last byte of the cleared buffer stays NUL.
    // Upper-casing has to come before the table is built, since the start offset is summed from
    // these characters.
    std::strncpy(PasswordText, typed ? typed : "", MaxPasswordLength);
    UpperCasePassword(PasswordText);
    if (!BuildSubstitutionTable(PasswordText)) return false;

    // The check text: a length byte, then that many scrambled characters, all
    // inside the label record's block.
    if (LabelRecord.Count < 4 || !LabelRecord.Texts[3]) return false;
    const auto* check = reinterpret_cast<const uint8_t*>(LabelRecord.Texts[3]);
    const auto* blockEnd =
        reinterpret_cast<const uint8_t*>(LabelRecord.Block) + LabelRecord.BlockLength;
    const unsigned length = check[0];
    if (length > MaxPasswordLength || check + 1 + length > blockEnd) return false;
    for (unsigned i = 0; i < length; ++i)
        DecodedCheck[i] = static_cast<char>(SubstitutionTable[check[i + 1]]);
    // DecodedCheck is not cleared between attempts, so the end must be set here.
    DecodedCheck[length] = '\0';
    // A character that decodes to NUL would end the decoded text early and
    // let a shorter password (even the empty one) match: every one of the L
    // characters must count.
    if (std::strlen(DecodedCheck) != length) return false;
    return std::strcmp(PasswordText, DecodedCheck) == 0;
}

// The table must be a permutation, as a finished derivation is; otherwise some entries of inverse
// are never written.
void InvertTable(const uint8_t table[256], uint8_t inverse[256]) {
    for (int v = 0; v < 256; ++v) inverse[table[v]] = static_cast<uint8_t>(v);
}

// Needs length + 1 bytes in out and writes no NUL. The password must already be upper-cased and at
// most 12 characters long, or CheckPassword can never match it.
std::size_t MakeCheckText(const char* upperPassword, const uint8_t table[256], uint8_t* out) {
    uint8_t inverse[256];
    InvertTable(table, inverse);
    const std::size_t length = std::strlen(upperPassword);
    out[0] = static_cast<uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i + 1] = inverse[static_cast<uint8_t>(upperPassword[i])];
    return length + 1;
}

}  // namespace image

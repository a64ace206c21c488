#include "image/password.h"

#include <gtest/gtest.h>

#include <set>

#include "image/record_parser.h"
#include "image/restore_state.h"
#include "tests/image/stream_fixture.h"

namespace {

using fixture::Bytes;

constexpr uint32_t Offset = 8192;

// A file whose first bytes hold every byte value, like a stub with its slot.
Bytes ProgramBytes() {
    Bytes b(Offset + 64);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 37 + i / 251) & 0xFF);
    return b;
}

class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::make_unique<fixture::MemoryFile>(ProgramBytes());
        fixture::ResetCore(file.get(), nullptr);
        image::ImageOffset = Offset;
        image::PasswordBaseOffset = 0x400;
        image::PasswordRequired = 1;
    }
    void TearDown() override { image::ResetRestoreState(); }

    // Puts a label record with the check text for `password` in place, made
    // the way the builder makes it.
    void ProtectWith(const char* password) {
        uint8_t table[256];
        const Bytes bytes = ProgramBytes();
        ASSERT_TRUE(image::DeriveSubstitutionTable(
            image::DerivationStart(password, 0x400), Offset, [&](uint32_t p) { return bytes[p]; },
            table));
        uint8_t check[16];
        const size_t n = image::MakeCheckText(password, table, check);
        checkText.assign(reinterpret_cast<char*>(check), n);
        image::LabelRecord.Count = 4;
        block = std::string("a\0b\0c\0", 6) + checkText + std::string(1, '\0');
        texts[0] = block.data();
        texts[1] = block.data() + 2;
        texts[2] = block.data() + 4;
        texts[3] = block.data() + 6;
        image::LabelRecord.Texts = texts;
        image::LabelRecord.Block = block.data();
        image::LabelRecord.BlockLength = static_cast<uint32_t>(block.size());
    }
    void ForgetLabel() { image::LabelRecord = image::TextTable{}; }

    std::unique_ptr<fixture::MemoryFile> file;
    std::string checkText, block;
    char* texts[4] = {};
};

TEST_F(PasswordTest, TableIsAPermutationWithoutFixedPoints) {
    ASSERT_TRUE(image::BuildSubstitutionTable("SECRET"));
    std::set<int> values;
    for (int v = 0; v < 256; ++v) {
        EXPECT_NE(image::SubstitutionTable[v], v) << v;
        values.insert(image::SubstitutionTable[v]);
    }
    EXPECT_EQ(values.size(), 256u);
    EXPECT_FALSE(image::SubstitutionTableIsIdentity());
}

TEST_F(PasswordTest, IdentityWithoutPassword) {
    image::PasswordRequired = 0;
    ASSERT_TRUE(image::BuildSubstitutionTable("SECRET"));
    for (int v = 0; v < 256; ++v) EXPECT_EQ(image::SubstitutionTable[v], v);
    EXPECT_TRUE(image::SubstitutionTableIsIdentity());
}

TEST_F(PasswordTest, FilePositionIsPutBack) {
    uint32_t position = 0;
    file->Seek(Offset + 42, 0, position);
    ASSERT_TRUE(image::BuildSubstitutionTable("ABC"));
    uint8_t next = 0;
    uint16_t got = 0;
    file->Read(&next, 1, got);
    EXPECT_EQ(next, ProgramBytes()[Offset + 42]);
}

TEST_F(PasswordTest, CheckAcceptsEitherCaseAndRejectsOthers) {
    ProtectWith("KOVA-77");
    EXPECT_TRUE(image::CheckPassword("kova-77"));
    uint8_t lower[256];
    std::copy(std::begin(image::SubstitutionTable), std::end(image::SubstitutionTable), lower);
    EXPECT_TRUE(image::CheckPassword("KOVA-77"));
    EXPECT_TRUE(std::equal(std::begin(lower), std::end(lower), image::SubstitutionTable));
    EXPECT_STREQ(image::PasswordText, "KOVA-77");
    EXPECT_FALSE(image::CheckPassword("kova-78"));
    EXPECT_FALSE(image::CheckPassword(""));
    // A second try rebuilds the table from the new text.
    EXPECT_TRUE(image::CheckPassword("Kova-77"));
    ForgetLabel();
}

// A check text of length 3 whose characters decode, under the table of a
// shorter password, to that password and then a NUL: the decoded text must
// not end at the NUL and match the shorter (or the empty) password.
TEST_F(PasswordTest, DecodedNulDoesNotShortenTheCheck) {
    for (const std::string shorter : {"AB", ""}) {
        SCOPED_TRACE("\"" + shorter + "\"");
        ProtectWith("ABC");
        uint8_t table[256], inverse[256];
        const Bytes bytes = ProgramBytes();
        ASSERT_TRUE(image::DeriveSubstitutionTable(
            image::DerivationStart(shorter.c_str(), 0x400), Offset,
            [&](uint32_t p) { return bytes[p]; }, table));
        image::InvertTable(table, inverse);
        for (size_t i = 0; i < 3; ++i)
            block[7 + i] = static_cast<char>(
                inverse[i < shorter.size() ? static_cast<uint8_t>(shorter[i]) : 0]);
        EXPECT_FALSE(image::CheckPassword(shorter.c_str()));
        ForgetLabel();
    }
}

TEST_F(PasswordTest, LettersOutsideAToZStayAsTyped) {
    char text[] = "a\x82z9\xe9";
    image::UpperCasePassword(text);
    EXPECT_STREQ(text, "A\x82Z9\xe9");
}

TEST_F(PasswordTest, OverlongOrTruncatedCheckTextIsRefused) {
    ProtectWith("ABC");
    block[6] = 13;  // longer than any password
    EXPECT_FALSE(image::CheckPassword("ABC"));
    block[6] = 3;
    image::LabelRecord.BlockLength = 8;  // the check text runs past the block
    EXPECT_FALSE(image::CheckPassword("ABC"));
    ForgetLabel();
}

TEST(PasswordDerivation, CannotFinishWhenAByteValueIsMissing) {
    Bytes noZero(1000, 1);
    for (size_t i = 0; i < noZero.size(); ++i) noZero[i] = static_cast<uint8_t>(1 + i % 255);
    uint8_t table[256];
    EXPECT_FALSE(image::DeriveSubstitutionTable(
        5, 999, [&](uint32_t p) { return noZero[p]; }, table));
}

TEST(PasswordDerivation, CannotFinishWhenOnly255IsLeftFor255) {
    // 1..254, then 0, then 255: every value but 255 is taken before 255 is
    // first met, and 255 may not translate to itself.
    Bytes bytes;
    for (int v = 1; v <= 254; ++v) bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(0);
    bytes.push_back(255);
    uint8_t table[256];
    EXPECT_FALSE(image::DeriveSubstitutionTable(
        0, 255, [&](uint32_t p) { return bytes[p]; }, table));
    // Started one byte later the same bytes finish.
    EXPECT_TRUE(image::DeriveSubstitutionTable(
        1, 255, [&](uint32_t p) { return bytes[p]; }, table));
}

}  // namespace

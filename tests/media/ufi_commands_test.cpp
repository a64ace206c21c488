/*
 * Checks the command blocks and parameter lists built for UFI floppy drives, and the decoding of
 * their answers and sense data. No drive takes part: built bytes are compared with literals, and
 * handwritten answers go through the parser. Multi-byte numbers are big-endian in both directions.
 */
#include "platform/media/ufi_commands.h"

#include <gtest/gtest.h>

namespace media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes a vector of an array of any length, so a command of the wrong length fails the comparison
// as well as one with wrong bytes.
template <std::size_t N>
Bytes B(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

// The command carries the cylinder in byte 2 and the length of the parameter list, 0x0C = 12, in
// byte 8. The side is not in the command; it is the lowest bit of the second byte of the list,
// 0xB0 or 0xB1.
TEST(UfiCommands, FormatUnitCdbAndParameterList) {
    EXPECT_EQ(B(FormatUnitCdb(0)), (Bytes{0x04, 0x17, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0}));
    EXPECT_EQ(B(FormatUnitCdb(79)), (Bytes{0x04, 0x17, 79, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0}));
    // 1.44 MB: 2880 blocks of 512 bytes, side 0 and side 1.
    EXPECT_EQ(B(FormatUnitParameters(0, 2880, 512)),
              (Bytes{0x00, 0xB0, 0x00, 0x08, 0x00, 0x00, 0x0B, 0x40, 0x00, 0x00, 0x02, 0x00}));
    // 1440 blocks are 0x05A0 and 512 bytes are 0x0200.
    EXPECT_EQ(B(FormatUnitParameters(1, 1440, 512)),
              (Bytes{0x00, 0xB1, 0x00, 0x08, 0x00, 0x00, 0x05, 0xA0, 0x00, 0x00, 0x02, 0x00}));
    // 1232 KB: 1232 blocks of 1024 bytes.
    EXPECT_EQ(B(FormatUnitParameters(0, 1232, 1024)),
              (Bytes{0x00, 0xB0, 0x00, 0x08, 0x00, 0x00, 0x04, 0xD0, 0x00, 0x00, 0x04, 0x00}));
}

TEST(UfiCommands, OtherCdbs) {
    // The allocation length fills bytes 7 and 8: 252 is 0x00 0xFC.
    EXPECT_EQ(B(ReadFormatCapacitiesCdb(252)),
              (Bytes{0x23, 0, 0, 0, 0, 0, 0, 0x00, 0xFC, 0, 0, 0}));
    EXPECT_EQ(B(TestUnitReadyCdb()), Bytes(12, 0));
    EXPECT_EQ(B(RequestSenseCdb(18)), (Bytes{0x03, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(UfiCommands, ReadsFormatCapacities) {
    // A formatted 1.44 MB diskette; the drive can make 1440, 1232 and 720 KB.
    const Bytes answer = {0,    0,    0,    32,   0x00, 0x00, 0x0B, 0x40, 0x02, 0x00, 0x02, 0x00,
                          0x00, 0x00, 0x0B, 0x40, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0xD0,
                          0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0xA0, 0x00, 0x00, 0x02, 0x00};
    // The fourth byte announces 32 bytes, which is four descriptors of 8. The first describes the
    // current medium and the other three the formats the drive can make, kept in the order they
    // arrive.
    auto caps = ParseFormatCapacities(answer);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->state, MediumState::kFormatted);
    EXPECT_EQ(caps->current, (FormatCapacity{2880, 512}));
    EXPECT_EQ(caps->formattable,
              (std::vector<FormatCapacity>{{2880, 512}, {1232, 1024}, {1440, 512}}));

    // With just one descriptor there is a current state but nothing to list as formattable. The
    // byte after the block count separates the states: 0x01 here, 0x02 above.
    Bytes unformatted = {0, 0, 0, 8, 0x00, 0x00, 0x0B, 0x40, 0x01, 0x00, 0x02, 0x00};
    caps = ParseFormatCapacities(unformatted);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->state, MediumState::kUnformatted);
    EXPECT_TRUE(caps->formattable.empty());

    // The announced length must be a multiple of 8 and be covered by the data: 8 with nothing
    // behind it, 7, and 16 with only 8 behind it are all rejected.
    EXPECT_FALSE(ParseFormatCapacities(Bytes{0, 0, 0, 8}));                           // too short
    EXPECT_FALSE(ParseFormatCapacities(Bytes{0, 0, 0, 7, 0, 0, 0, 0, 2, 0, 0, 0}));   // odd length
    EXPECT_FALSE(ParseFormatCapacities(Bytes{0, 0, 0, 16, 0, 0, 0, 0, 2, 0, 2, 0}));  // truncated
}

TEST(UfiCommands, SenseToReturnCode) {
    struct Row {
        std::uint8_t key, asc, ascq;
        Code expected;
    };
    // The key alone does not decide. Key 0x03 leads to three different codes depending on the
    // second value, so a change to one of its rows must leave the others as they are.
    const Row rows[] = {
        {0x00, 0x00, 0x00, code::kOk},
        {0x02, 0x3A, 0x00, code::kNotReady},  // medium not present
        {0x02, 0x04, 0x01, code::kNotReady},  // becoming ready
        {0x06, 0x28, 0x00, code::kNotReady},  // medium changed
        {0x07, 0x27, 0x00, code::kWriteProtect},
        {0x03, 0x30, 0x01, code::kGeneralFailure},  // unknown format: unformatted
        {0x03, 0x14, 0x00, code::kSectorNotFound},  // record not found
        {0x03, 0x11, 0x00, code::kReadFault},       // unrecovered read error
        {0x03, 0x10, 0x00, code::kReadFault},       // ID CRC error
        {0x03, 0x0C, 0x00, code::kSectorNotFound},  // write fault
        {0x04, 0x00, 0x00, code::kGeneralFailure},  // hardware error
        {0x05, 0x24, 0x00, code::kGeneralFailure},  // invalid field in CDB
    };
    for (const Row& row : rows) {
        // The casts to int make the values print as hex numbers; uint8_t would print as
        // characters.
        EXPECT_EQ(SenseCode(row.key, row.asc, row.ascq), row.expected)
            << std::hex << int(row.key) << "/" << int(row.asc) << "/" << int(row.ascq);
    }
}

}  // namespace
}  // namespace media

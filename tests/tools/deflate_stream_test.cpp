// The builder's DEFLATE stream: long runs of one byte value compressed apart
// and joined at bit level into one stream that zlib inflates back.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/output/tool_error.h"
#include "tools/selfrestoring/deflate_joiner.h"
#include "tools/selfrestoring/deflate_run.h"
#include "tools/selfrestoring/deflate_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Inflate(const Bytes& stream, std::size_t expected) {
    Bytes out(expected + 1);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// An input made of pieces: "r" random bytes, "z" a run of zeros, "f" a run
// of 0xF6 (a formatted sector's filler), "t" repetitive text; each with its
// length.
struct Piece {
    char Kind;
    std::size_t Length;
};

Bytes MakeInput(const std::vector<Piece>& pieces) {
    std::mt19937 random(7);
    Bytes input;
    for (const Piece& p : pieces) {
        for (std::size_t i = 0; i < p.Length; ++i) {
            switch (p.Kind) {
                case 'r':
                    input.push_back(static_cast<uint8_t>(random()));
                    break;
                case 'z':
                    input.push_back(0);
                    break;
                case 'f':
                    input.push_back(0xF6);
                    break;
                default:
                    input.push_back(static_cast<uint8_t>("the sector data, "[i % 17]));
            }
        }
    }
    return input;
}

struct Case {
    const char* Name;
    std::vector<Piece> Pieces;
};

class DeflateStreamTest : public testing::TestWithParam<Case> {};

const std::size_t Long = tools::LongRunLength;

TEST_P(DeflateStreamTest, InflatesToTheInputAndCostsAboutOneStream) {
    const Bytes input = MakeInput(GetParam().Pieces);
    const Bytes stream = tools::DeflateRaw(input);
    EXPECT_EQ(Inflate(stream, input.size()), input);

    // The same input as one stream at the strong level: what each run
    // compressed apart may cost is a block header or two.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
    Bytes whole(libdeflate_deflate_compress_bound(compressor, input.size()));
    whole.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), whole.data(),
                                             whole.size()));
    libdeflate_free_compressor(compressor);
    std::size_t longRuns = 0;
    for (const Piece& p : GetParam().Pieces) longRuns += p.Kind != 'r' && p.Length >= Long;
    EXPECT_LE(stream.size(), whole.size() + 64 * longRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DeflateStreamTest,
    testing::Values(Case{"Empty", {}}, Case{"OneByte", {{'r', 1}}},
                    Case{"RandomOnly", {{'r', 100000}}}, Case{"ZerosOnly", {{'z', 2949120}}},
                    Case{"RunJustShort", {{'r', 999}, {'z', Long - 1}, {'r', 999}}},
                    Case{"RunJustLongEnough", {{'r', 999}, {'z', Long}, {'r', 999}}},
                    Case{"RunFirst", {{'f', 3 * Long}, {'t', 5000}, {'r', 77}}},
                    Case{"RunLast", {{'t', 4000}, {'r', 3}, {'z', 2 * Long + 5}}},
                    Case{"RunsOfTwoValuesTogether",
                         {{'r', 10}, {'z', Long}, {'f', Long}, {'r', 10}}},
                    Case{"ManyJoins",
                         {{'r', 1001},
                          {'z', Long},
                          {'r', 3},
                          {'f', Long + 1},
                          {'t', 7},
                          {'z', Long},
                          {'r', 12345},
                          {'z', 5 * Long},
                          {'r', 1},
                          {'f', Long},
                          {'t', 40000}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

// Every way a run ends: no rest, a rest of one or two literals, a rest
// copied with and without extra bits; and a value whose literal code sits
// beside the end code.
TEST(DeflateRunTest, InflatesToTheRunAtEveryRest) {
    for (const std::size_t length :
         {1, 2, 3, 4, 258, 259, 260, 261, 262, 269, 516, 517, 4096, 258 * 100 + 1 + 257, 2949120}) {
        for (const uint8_t value : {0x00, 0xF6, 0xFF}) {
            const Bytes stream = tools::DeflateRun(value, length);
            EXPECT_EQ(Inflate(stream, length), Bytes(length, value))
                << length << " bytes of " << int(value);
        }
    }
}

TEST(DeflateJoinerTest, RefusesBytesThatAreNotOneWholeStream) {
    const Bytes input = MakeInput({{'t', 3000}, {'r', 3000}});
    Bytes stream = tools::DeflateRaw(input);
    tools::DeflateJoiner cut;
    EXPECT_THROW(cut.Append(stream.data(), stream.size() - 2, false), tools::ToolError);
    stream.push_back(0);
    stream.push_back(0);
    tools::DeflateJoiner trailing;
    EXPECT_THROW(trailing.Append(stream.data(), stream.size(), false), tools::ToolError);
}

}  // namespace

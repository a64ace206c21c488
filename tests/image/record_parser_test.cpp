/*
 * Feeds record streams to the parser, whole or cut into chunks, and checks the tables, tracks and
 * result codes that come out. The parser keeps its place between calls in globals, so a stream can
 * be continued by the next call, and a recording front end notes the hand-overs and copies the
 * tracks. Good streams come from the shared stream builders; the malformed ones are mostly made by
 * damaging or reordering those same records. Setup and teardown reset the globals around each
 * test.
 */
#include "image/record_parser.h"

#include <gtest/gtest.h>

#include "encoding/byte_order.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "tests/image/stream_fixture.h"

namespace {

using fixture::Bytes;

// The parser refuses a label record of three texts, so the empty fourth one has to stay.
const std::vector<std::string> Label = {"The label\r\nline 2", "A message", "References", ""};

Bytes Sectors(int tracks, uint16_t trackBytes) {
    Bytes s(static_cast<size_t>(tracks) * trackBytes);
    // The i / 512 term keeps tracks of 512 bytes apart. Without it they would be identical, since
    // 512 * 31 is a multiple of 256; with it, track 0 starts with 0 and track 1 with 1, so a
    // swapped or repeated track shows up.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 31 + i / 512);
    return s;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetCore(nullptr, &front); }
    void TearDown() override { image::ResetRestoreState(); }

    // Feeds the stream cut at the given offsets; returns the last result.
    uint16_t Feed(const Bytes& stream, std::vector<size_t> cuts) {
        // Cuts must ascend and lie within the stream. With {20, 100} the chunks are 0 to 20, 20 to
        // 100 and 100 to the end; with no cuts the stream goes in as one chunk.
        cuts.push_back(stream.size());
        size_t from = 0;
        uint16_t result = 0;
        for (size_t to : cuts) {
            result = image::RecordParser(stream.data() + from, static_cast<uint32_t>(to - from));
            if (result) return result;
            from = to;
        }
        return result;
    }

    fixture::RecordingFrontEnd front;
};

TEST_F(ParserTest, WholeStreamBuildsTablesAndOffersEveryTrack) {
    const Bytes sectors = Sectors(3, 512);
    ASSERT_EQ(Feed(fixture::RecordStream(Label, sectors), {}), 0);
    ASSERT_NE(image::MessageTable, nullptr);
    EXPECT_STREQ(image::Message(0), "M0");
    EXPECT_STREQ(image::Message(65), "M65");
    EXPECT_STREQ(image::LabelRecord.Texts[0], "The label\r\nline 2");
    EXPECT_STREQ(image::LabelRecord.Texts[2], "References");
    EXPECT_STREQ(image::LabelRecord.Texts[3], "");
    // The restore hand-over has to come before the first track, because it is where the front end
    // supplies the track buffer and its size.
    EXPECT_EQ(front.calls, (std::vector<std::string>{"label-start", "label", "restore", "track",
                                                     "track", "track"}));
    ASSERT_EQ(front.tracks.size(), 3u);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(front.tracks[t],
                  Bytes(sectors.begin() + t * 512, sectors.begin() + (t + 1) * 512));
    // One step for the message table, one for the label record and its
    // hand-overs, then one per track (the first also reads the type byte).
    EXPECT_EQ(front.steps, 5);
    EXPECT_EQ(image::ParseState, image::SectorData);
    EXPECT_EQ(image::TrackFill, 0u);
}

// Cuts inside the message texts, the label texts and the tracks give the same
// tables and tracks as the whole stream.
TEST_F(ParserTest, ChunkSplitsInsideTextsAndTracks) {
    const Bytes sectors = Sectors(4, 512);
    const Bytes stream = fixture::RecordStream(Label, sectors);
    const size_t labelStart = fixture::TextRecord(128, fixture::Messages()).size();
    const size_t dataStart = labelStart + fixture::TextRecord(2, Label).size() + 1;
    // Offset 20 parts "M3" from its NUL and 100 falls inside "M25". A text record has a 9-byte
    // header, so the label cuts come 3 and 6 bytes into its first text. In the sector data, 100
    // and 1000 split tracks 0 and 1, while 1024 falls exactly between tracks 1 and 2.
    ASSERT_EQ(Feed(stream, {20, 100, labelStart + 12, labelStart + 15, dataStart + 100,
                            dataStart + 1000, dataStart + 1024}),
              0);
    EXPECT_STREQ(image::Message(1), "M1");
    EXPECT_STREQ(image::Message(40), "M40");
    EXPECT_STREQ(image::LabelRecord.Texts[0], "The label\r\nline 2");
    EXPECT_STREQ(image::LabelRecord.Texts[1], "A message");
    ASSERT_EQ(front.tracks.size(), 4u);
    EXPECT_EQ(front.tracks[1], Bytes(sectors.begin() + 512, sectors.begin() + 1024));
    EXPECT_EQ(front.tracks[3], Bytes(sectors.begin() + 1536, sectors.end()));
}

TEST_F(ParserTest, ZeroTypeBytesAreSkipped) {
    Bytes stream = fixture::TextRecord(128, fixture::Messages());
    stream.insert(stream.begin(), 3, 0);
    stream.insert(stream.end(), 5, 0);
    const Bytes label = fixture::TextRecord(2, Label);
    stream.insert(stream.end(), label.begin(), label.end());
    stream.push_back(0);
    stream.push_back(255);
    const Bytes sectors = Sectors(1, 512);
    // The first sector byte is itself 0. It must arrive as data, since zeros are skipped only
    // where a type byte is expected.
    stream.insert(stream.end(), sectors.begin(), sectors.end());
    ASSERT_EQ(Feed(stream, {}), 0);
    ASSERT_EQ(front.tracks.size(), 1u);
    EXPECT_EQ(front.tracks[0], sectors);
}

TEST_F(ParserTest, SectorBytesGoThroughTheSubstitutionTable) {
    // The table is changed after SetUp, whose reset would put the identity back. Byte 0x10 is 16,
    // and 255 - 16 is 239, or 0xEF.
    for (int i = 0; i < 256; ++i) image::SubstitutionTable[i] = static_cast<uint8_t>(255 - i);
    Bytes sectors(512, 0x10);
    ASSERT_EQ(Feed(fixture::RecordStream(Label, sectors), {300}), 0);
    ASSERT_EQ(front.tracks.size(), 1u);
    EXPECT_EQ(front.tracks[0], Bytes(512, 0xEF));
}

TEST_F(ParserTest, FrontEndAnswerStopsTheChunkAtOnce) {
    // The front end answers 21 when the second track is offered, before recording it, so one track
    // remains.
    front.stopAtTrack = 1;
    EXPECT_EQ(Feed(fixture::RecordStream(Label, Sectors(4, 512)), {}), 21);
    EXPECT_EQ(front.tracks.size(), 1u);
}

TEST_F(ParserTest, ChunkResultIsFirstError) {
    image::FirstError = 19;
    EXPECT_EQ(image::RecordParser(nullptr, 0), 19);
}

// A text record without the NUL of its last text: the record then holds
// count - 1 NULs.
Bytes WithoutLastNul(Bytes record) {
    record.pop_back();
    // Bytes 1 to 4 hold the record's length. It drops by one with the removed NUL, or the record
    // would claim the first byte of what follows.
    encoding::PutU32(&record[1], encoding::GetU32(&record[1]) - 1);
    return record;
}

TEST_F(ParserTest, LastTextWithoutNulEndsAtTheRecordsEnd) {
    const Bytes sectors = Sectors(1, 512);
    for (const std::string last : {"", "PW"}) {
        SCOPED_TRACE(last);
        fixture::ResetCore(nullptr, &front);
        const Bytes messages = WithoutLastNul(fixture::TextRecord(128, fixture::Messages()));
        const Bytes label = WithoutLastNul(fixture::TextRecord(2, {"L", "M", "R", last}));
        Bytes stream = Concat({messages, label, {255}, sectors});
        ASSERT_EQ(Feed(stream, {}), 0);
        EXPECT_STREQ(image::Message(65), "M65");
        EXPECT_STREQ(image::LabelRecord.Texts[2], "R");
        EXPECT_STREQ(image::LabelRecord.Texts[3], last.c_str());
        EXPECT_TRUE(image::LabelRecord.Complete);
    }
}

struct BadStream {
    const char* name;
    Bytes stream;
    std::vector<size_t> cuts;
};

Bytes WithMessageCount(int count) {
    std::vector<std::string> m = fixture::Messages();
    m.resize(count);
    Bytes s = fixture::TextRecord(128, m);
    const Bytes label = fixture::TextRecord(2, Label);
    s.insert(s.end(), label.begin(), label.end());
    return s;
}

std::vector<BadStream> BadStreams() {
    const Bytes messages = fixture::TextRecord(128, fixture::Messages());
    const Bytes label = fixture::TextRecord(2, Label);
    // The loop starts at 9 because zeros in the header belong to the length and count, and it
    // leaves the final NUL alone. The count still says 66 while 56 NULs remain.
    Bytes fewNuls = messages;
    // Turn 10 separators into text bytes: the count promises more texts.
    for (size_t i = 9, turned = 0; i < fewNuls.size() - 1 && turned < 10; ++i)
        if (fewNuls[i] == 0) fewNuls[i] = 'x', ++turned;
    Bytes shortLength = messages;
    encoding::PutU32(&shortLength[1], 3);
    std::vector<std::string> threeLabels(Label.begin(), Label.begin() + 3);
    // The last two streams are well formed and fail only through their cuts: 3 bytes into the
    // label record lies in its length, 7 bytes in its count. Unlike texts, these fields must
    // arrive in one chunk.
    return {
        {"undefined type byte", Concat({messages, {7}}), {}},
        {"label before message table", label, {}},
        {"sector data before label", Concat({messages, {255, 1, 2}}), {}},
        {"second message table", Concat({messages, messages}), {}},
        {"65 messages", WithMessageCount(65), {}},
        {"three label texts", Concat({messages, fixture::TextRecord(2, threeLabels)}), {}},
        {"fewer NULs than texts", fewNuls, {}},
        {"length below the count field", shortLength, {}},
        {"header across a chunk", Concat({messages, label}), {messages.size() + 3}},
        {"count across a chunk", Concat({messages, label}), {messages.size() + 7}},
    };
}

TEST_F(ParserTest, MalformedStreamsAreRejected) {
    for (const auto& bad : BadStreams()) {
        SCOPED_TRACE(bad.name);
        fixture::ResetCore(nullptr, &front);
        // ResetCore resets the parser's globals but not the front end, which is shared by all the
        // streams here.
        front.tracks.clear();
        EXPECT_EQ(Feed(bad.stream, bad.cuts), image::BadImage);
        EXPECT_TRUE(front.tracks.empty());
    }
}

}  // namespace

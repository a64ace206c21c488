/*
 * Drives the reading of an image header and the inflation of the stream after it, from a file in
 * memory to a front end that records the tracks. Load builds the file, resets the core and
 * attaches both; Run then reads the header and inflates, in that order. The core keeps its state
 * in globals, so a test can put its own front end in place between Load and Run, and TearDown
 * resets the state. Results are judged by the tracks, the reads made and the error codes.
 */
#include <gtest/gtest.h>

#include "encoding/byte_order.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "image/result_codes.h"
#include "tests/image/stream_fixture.h"

namespace {

using fixture::Bytes;

constexpr uint32_t Offset = 4096;
const std::vector<std::string> Label = {"label", "message", "refs", ""};

image::DeviceParams Params1440() {
    image::DeviceParamsFields f;
    f.Bpb.bytesPerSector = 512;
    f.Bpb.sectorsPerCluster = 1;
    f.Bpb.reservedSectors = 1;
    f.Bpb.fatCount = 2;
    f.Bpb.rootEntries = 224;
    // 80 cylinders x 2 heads x 18 sectors.
    f.Bpb.totalSectors = 2880;
    f.Bpb.mediaDescriptor = 0xF0;
    f.Bpb.sectorsPerFat = 9;
    f.Bpb.sectorsPerTrack = 18;
    f.Bpb.heads = 2;
    f.Cylinders = 80;
    f.DeviceType = 7;
    f.DeviceAttributes = 6;
    return image::MakeDeviceParams(f);
}

// Sector bytes that do not compress, so the stream needs many reads.
Bytes Noise(size_t n) {
    Bytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        // The arithmetic wraps at 32 bits. The byte comes from bits 16 to 23, as the low bits of
        // such a generator repeat after a few steps. The fixed start gives the same bytes on every
        // call.
        x = x * 1103515245 + 12345;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

class InflateTest : public ::testing::Test {
protected:
    // A streamLength of 0 keeps the length field as the fixture wrote it; another value replaces
    // it, so the header can claim more than the file holds.
    void Load(const Bytes& stream, uint32_t streamLength = 0) {
        const image::DeviceParams params = Params1440();
        Bytes file = fixture::ImageFileBytes(Offset, params.Bytes, 0x58A7, stream);
        if (streamLength) encoding::PutU32(&file[Offset + 38], streamLength);
        // The test owns the file and the core is handed a plain pointer, so memory must stay alive
        // until Run is done.
        memory = std::make_unique<fixture::MemoryFile>(file);
        fixture::ResetCore(memory.get(), &front);
        image::ImageOffset = Offset;
        // One track is 18 sectors of 512 bytes.
        front.trackBytes = 9216;
    }
    uint16_t Run() {
        EXPECT_EQ(image::ReadImageHeader(), image::HeaderResult::Read);
        return image::InflateImage(input);
    }
    void TearDown() override { image::ResetRestoreState(); }

    std::unique_ptr<fixture::MemoryFile> memory;
    fixture::RecordingFrontEnd front;
    uint8_t input[image::InputBufferSize];
};

TEST_F(InflateTest, HeaderAndAllTracksOfAStreamOfManyChunks) {
    const Bytes sectors = Noise(9216 * 12);
    Load(fixture::Deflate(fixture::RecordStream(Label, sectors)));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(image::StoredChecksum, 0x58A7);
    EXPECT_EQ(image::ImageBytes, 1474560u);
    EXPECT_EQ(image::CylinderCount, 80);
    EXPECT_EQ(image::SectorsPerTrack, 18);
    EXPECT_EQ(image::HeadCount, 2);
    EXPECT_EQ(image::DeviceType, 7);
    ASSERT_EQ(front.tracks.size(), 12u);
    EXPECT_EQ(front.tracks[11], Bytes(sectors.end() - 9216, sectors.end()));
}

TEST_F(InflateTest, ImageBytesCountsSectorsOf512Bytes) {
    image::DeviceParamsFields f = image::ReadDeviceParams(Params1440());
    // 1440 sectors of 1024 bytes would be 1474560 bytes. The expected 737280 is 1440 x 512, so the
    // sector size in the parameters plays no part.
    f.Bpb.totalSectors = 1440;
    f.Bpb.bytesPerSector = 1024;
    const image::DeviceParams params = image::MakeDeviceParams(f);
    // Only the header is read in this test, so an empty stream will do.
    memory = std::make_unique<fixture::MemoryFile>(
        fixture::ImageFileBytes(Offset, params.Bytes, 0, fixture::Deflate({})));
    fixture::ResetCore(memory.get(), &front);
    image::ImageOffset = Offset;
    ASSERT_EQ(image::ReadImageHeader(), image::HeaderResult::Read);
    EXPECT_EQ(image::ImageBytes, 737280u);
}

TEST_F(InflateTest, ParserStopInTheFirstChunkReadsNothingMore) {
    Load(fixture::Deflate(fixture::RecordStream(Label, Noise(9216 * 20))));
    uint32_t readsAtStop = 0;
    // A local class cannot use the test's own variables, so it reaches the file and the counter
    // through pointers, which must be set before Run.
    struct StopFront : fixture::RecordingFrontEnd {
        fixture::MemoryFile* file = nullptr;
        uint32_t* reads = nullptr;
        uint16_t FullTrack() override {
            *reads = file->reads;
            return 21;
        }
    } stopping;
    stopping.file = memory.get();
    stopping.reads = &readsAtStop;
    stopping.trackBytes = 9216;
    // Must follow Load, which attaches the fixture's own front end.
    image::FrontEnd = &stopping;
    EXPECT_EQ(Run(), 21);
    EXPECT_EQ(image::FlushResult, 21);
    EXPECT_EQ(image::RestoreError, 21);
    EXPECT_GT(readsAtStop, 0u);
    // The count was taken inside FullTrack, so any read after the stop would raise it.
    EXPECT_EQ(memory->reads, readsAtStop);
}

TEST_F(InflateTest, LaterChunksKeepAnOutcomeTheWriterRecorded) {
    Load(fixture::Deflate(fixture::RecordStream(Label, Noise(9216 * 12))));
    struct GivingUpFront : fixture::RecordingFrontEnd {
        uint16_t FullTrack() override {
            // Only the first track records the error. Returning 0 lets the other eleven follow,
            // and their success must not clear it.
            if (++count == 1) image::RestoreError = 30;  // a track given up after its passes
            return 0;
        }
        int count = 0;
    } writer;
    writer.trackBytes = 9216;
    image::FrontEnd = &writer;
    // The run itself answers 0 even though RestoreError holds 30.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(writer.count, 12);
    EXPECT_EQ(image::RestoreError, 30);
}

TEST_F(InflateTest, TrailerAndBytesAfterTheStreamAreNeverRead) {
    const Bytes stream = fixture::Deflate(fixture::RecordStream(Label, Noise(9216 * 2)));
    Load(stream);
    ASSERT_EQ(Run(), 0);
    // 42 is the size of the header, whose last field is the 4-byte stream length at offset 38.
    EXPECT_EQ(memory->bytesRead, 42 + stream.size());
}

TEST_F(InflateTest, FailuresOfTheStreamGiveCodes) {
    const Bytes good = fixture::Deflate(fixture::RecordStream(Label, Noise(9216 * 4)));
    struct Case {
        const char* name;
        Bytes stream;
        uint32_t declaredLength;
        uint16_t failRead;  // the header takes reads 1 to 3
        uint16_t result;
    };
    Bytes corrupt = good;
    // The low bits of 0xFF give the first deflate block the reserved type 3, so inflation cannot
    // begin.
    for (size_t i = 0; i < 64; ++i) corrupt[i] = 0xFF;
    const std::vector<Case> cases = {
        {"file ends inside the stream", Bytes(good.begin(), good.begin() + good.size() / 2),
         static_cast<uint32_t>(good.size()), 0, image::StreamTruncated},
        {"corrupt stream", corrupt, 0, 0, image::BadImage},
        {"partial last track", fixture::Deflate(fixture::RecordStream(Label, Noise(9216 + 100))), 0,
         0, image::BadImage},
        {"stream without sector data",
         fixture::Deflate(fixture::TextRecord(128, fixture::Messages())), 0, 0, image::BadImage},
        {"read failure during inflation", good, 0, 3 + 3, image::StreamTruncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.stream, c.declaredLength);
        // Must follow Load, which makes a new MemoryFile. The 3 + 3 of the last case is the third
        // read of the stream; 0 asks for no failure.
        memory->failReadAt = c.failRead;
        EXPECT_EQ(Run(), c.result);
        if (c.failRead) {
            EXPECT_EQ(image::FirstError, 30);
            // The failure has to reach the front end as well as FirstError.
            EXPECT_NE(std::find(front.calls.begin(), front.calls.end(), "read-failure 30"),
                      front.calls.end());
        }
        // One front end serves all the cases, so its record is emptied, lest a call from one case
        // satisfy the search in another.
        front.calls.clear();
        front.tracks.clear();
    }
}

}  // namespace

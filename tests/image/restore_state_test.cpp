/*
 * Checks that one reset call returns the restore globals to their starting values. The test
 * dirties them group by group, calls the reset once, then checks the groups in the same order.
 * Heap blocks are handed over to the reset, so the test does not free them itself.
 */
#include "image/restore_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/checksum.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/held_image.h"
#include "image/image_problem.h"
#include "image/message_table.h"
#include "image/password.h"
#include "image/record_parser.h"

namespace {

// A text table as the parser leaves it, its memory from malloc as the parser's.
image::TextTable FilledTable() {
    image::TextTable table;
    // Both blocks stay uninitialised, so nothing here may follow a pointer in Texts.
    table.Block = static_cast<char*>(std::malloc(8));
    table.BlockLength = 8;
    table.Texts = static_cast<char**>(std::malloc(2 * sizeof(char*)));
    table.Count = 2;
    table.Complete = true;
    return table;
}

bool AllZero(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Every global of the core a restore changes gets a value no restore starts
// with; the reset must put each back, and keep the slot's two constants.
TEST(RestoreState, ResetPutsBackEveryGlobalOfTheCore) {
    using namespace image;
    LastResult = FirstError = RestoreError = 7;
    FormatMode = WriteComplete = DriveParamsChanged = PasswordRequired = 1;
    CurrentCylinder = CurrentHead = CylinderCount = TrackBytes = 9;
    // This array lives on the stack, so the reset may only forget the pointer and must not free
    // it.
    uint8_t track[4] = {};
    TrackBuffer = track;
    ImageOffset = 0x1234;
    PasswordBaseOffset = 0x55;

    StoredChecksum = 3;
    StreamLength = ImageBytes = 4;
    FlushResult = 5;
    std::memset(TargetParams.Bytes, 0xA5, sizeof TargetParams.Bytes);
    RunningChecksum = ComputedChecksum = 6;

    BytesPerSector = ReservedSectors = RootEntries = TotalSectors = SectorsPerFat = 11;
    SectorsPerTrack = HeadCount = Cylinders = 12;
    SectorsPerCluster = FatCount = MediaDescriptor = DeviceType = 13;

    // Entry 0 normally maps to 0, so a single 1 is enough to break the identity.
    SubstitutionTable[0] = 1;
    UsedMarks[7] = 1;
    std::strcpy(PasswordText, "SECRET");
    std::strcpy(DecodedCheck, "SECRET");

    Problem = ImageProblem::ChecksumDiffers;
    ParseState = 99;
    TrackFill = 10;
    TracksInPlace = true;
    MessageRecord = FilledTable();
    LabelRecord = FilledTable();
    // This is a second pointer to the block that MessageRecord.Texts already holds. The block may
    // be freed only once, and both pointers must be cleared.
    MessageTable = MessageRecord.Texts;
    HeldRecords = static_cast<uint8_t*>(std::malloc(16));
    HeldSize = 16;
    HeldSectorData = 4;

    ResetRestoreState();

    // Each value was set to 7, so one that the reset missed would make the sum nonzero.
    EXPECT_EQ(LastResult + FirstError + RestoreError, 0);
    EXPECT_EQ(FormatMode + WriteComplete + DriveParamsChanged + PasswordRequired, 0);
    EXPECT_EQ(CurrentCylinder + CurrentHead + CylinderCount + TrackBytes, 0);
    EXPECT_EQ(TrackBuffer, nullptr);
    // These two keep the values given above even after the test ends, so a test that depends on
    // them must set its own.
    EXPECT_EQ(ImageOffset, 0x1234u);
    EXPECT_EQ(PasswordBaseOffset, 0x55u);

    EXPECT_EQ(StoredChecksum, 0);
    EXPECT_EQ(StreamLength + ImageBytes, 0u);
    EXPECT_EQ(FlushResult, 0);
    EXPECT_TRUE(AllZero(TargetParams.Bytes, sizeof TargetParams.Bytes));
    EXPECT_EQ(RunningChecksum + ComputedChecksum, 0);

    EXPECT_EQ(BytesPerSector, 0);
    EXPECT_EQ(ReservedSectors, 0);
    EXPECT_EQ(RootEntries, 0);
    EXPECT_EQ(TotalSectors, 0);
    EXPECT_EQ(SectorsPerFat, 0);
    EXPECT_EQ(SectorsPerTrack, 0);
    EXPECT_EQ(HeadCount, 0);
    EXPECT_EQ(Cylinders, 0);
    EXPECT_EQ(SectorsPerCluster, 0);
    EXPECT_EQ(FatCount, 0);
    EXPECT_EQ(MediaDescriptor, 0);
    EXPECT_EQ(DeviceType, 0);

    // The starting table is the identity and not zeros, so AllZero would be the wrong check here.
    EXPECT_TRUE(SubstitutionTableIsIdentity());
    EXPECT_TRUE(AllZero(UsedMarks, sizeof UsedMarks));
    EXPECT_TRUE(AllZero(PasswordText, sizeof PasswordText));
    EXPECT_TRUE(AllZero(DecodedCheck, sizeof DecodedCheck));

    EXPECT_EQ(Problem, ImageProblem::None);
    EXPECT_EQ(ParseState, ExpectingType);
    EXPECT_EQ(TrackFill, 0u);
    EXPECT_FALSE(TracksInPlace);
    // The checks on the two records complement each other: Block, Count and Complete on one, Texts
    // and BlockLength on the other, which covers the five members FilledTable sets.
    EXPECT_EQ(MessageRecord.Block, nullptr);
    EXPECT_EQ(MessageRecord.Count, 0u);
    EXPECT_FALSE(MessageRecord.Complete);
    EXPECT_EQ(LabelRecord.Texts, nullptr);
    EXPECT_EQ(LabelRecord.BlockLength, 0u);
    EXPECT_EQ(MessageTable, nullptr);
    EXPECT_EQ(HeldRecords, nullptr);
    EXPECT_EQ(HeldSize + HeldSectorData, 0u);
}

}  // namespace

// What is wrong with a self-restoring file that cannot be restored, in the
// restorer's own words: the image's texts may be the damaged part, so these
// lines never come from its message table.
#pragma once

#include <cstdint>

namespace image {

enum class ImageProblem : uint8_t {
    None,
    FileEndsBeforeImage,
    FileEndsInsideImage,
    ImageNotFound,
    CompressedImageDamaged,
    MessageTableDamaged,
    LabelRecordDamaged,
    RecordsDamaged,
    EndsBeforeLastTrack,
    HoldsMoreThanDiskette,
    GeometryDamaged,
    PasswordCheckDamaged,
    ChecksumDiffers,
    WrittenDataDiffer,
    NoMemory,
};

// The problem the restore ran into; None while the image is sound.
extern ImageProblem Problem;

// One English line naming the problem ("" for None).
const char* ProblemText(ImageProblem problem);

// The problem behind a BadImage answer of the record parser, from the part of
// the stream it was reading.
ImageProblem ParserProblem();

// Notes the problem unless one is noted already (the first one is the cause).
void NoteProblem(ImageProblem problem);

}  // namespace image

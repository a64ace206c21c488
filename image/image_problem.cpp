/*
 * Keeps one shared problem for the whole restore and turns it into a fixed English line.
 * ParserProblem only reads the record parser's ParseState and stores nothing; its answer stays in
 * Problem only when it is passed to NoteProblem. Nothing here sets Problem back to None, so the
 * first problem noted stands.
 */
#include "image/image_problem.h"

#include "image/record_parser.h"

namespace image {

ImageProblem Problem = ImageProblem::None;

const char* ProblemText(ImageProblem problem) {
    switch (problem) {
        case ImageProblem::None:
            return "";
        case ImageProblem::FileEndsBeforeImage:
            return "the file ends before the compressed image";
        case ImageProblem::FileEndsInsideImage:
            return "the file ends inside the compressed image";
        case ImageProblem::ImageNotFound:
            return "the compressed image is not where the file says";
        case ImageProblem::CompressedImageDamaged:
            return "the compressed image is damaged";
        case ImageProblem::MessageTableDamaged:
            return "the image's message table is damaged";
        case ImageProblem::LabelRecordDamaged:
            return "the image's label record is damaged";
        case ImageProblem::RecordsDamaged:
            return "the image's records are damaged";
        case ImageProblem::EndsBeforeLastTrack:
            return "the compressed image ends before the diskette's last track";
        case ImageProblem::HoldsMoreThanDiskette:
            return "the compressed image holds more than the header's diskette";
        case ImageProblem::GeometryDamaged:
            return "the image's diskette geometry is damaged";
        case ImageProblem::PasswordCheckDamaged:
            return "the image's password check is damaged: no password can open it";
        case ImageProblem::ChecksumDiffers:
            return "the data differ from the image's checksum";
        case ImageProblem::WrittenDataDiffer:
            return "the written data differ from the image's checksum";
        case ImageProblem::NoMemory:
            return "not enough memory";
    }
    // The switch has no default, so a compiler can warn about an enumerator without a text; a
    // value outside the enum ends up here.
    return "";
}

// The answer depends on where the parser stands now, so ask before ParseState is changed.
// LabelComplete means the label texts were read whole, which leaves the geometry as the damaged
// part; every state not listed counts as damaged records.
ImageProblem ParserProblem() {
    switch (ParseState) {
        case MessageTableHeader:
        case MessageTableTexts:
            return ImageProblem::MessageTableDamaged;
        case LabelHeader:
        case LabelTexts:
            return ImageProblem::LabelRecordDamaged;
        case LabelComplete:
            return ImageProblem::GeometryDamaged;
        default:
            return ImageProblem::RecordsDamaged;
    }
}

// Passing None changes nothing, whether or not a problem is noted already.
void NoteProblem(ImageProblem problem) {
    if (Problem == ImageProblem::None) Problem = problem;
}

}  // namespace image

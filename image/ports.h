// What the core needs from the restorer that runs it: the program's own file
// and the five front-end points of the record parser. Each restorer fills
// these with its own platform's calls.
#pragma once

#include <cstdint>

namespace image {

// The program's own file, opened by the restorer.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Reads up to `length` bytes at the current position into `buffer`;
    // returns the system's code and the number of bytes read in `got`.
    // A read at the end of the file returns 0 with `got` = 0.
    virtual uint16_t Read(void* buffer, uint16_t length, uint16_t& got) = 0;
    // Moves the position by `distance` from the start (method 0), the current
    // position (1) or the end (2); returns the code and the new position.
    virtual uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) = 0;
};

// The parser's calls out to its front end. A point that answers nonzero makes
// the parser return that code at once.
class ParserFrontEnd {
public:
    virtual ~ParserFrontEnd() = default;
    virtual uint16_t StepTest() = 0;          // before every parser step
    virtual uint16_t LabelRecordStart() = 0;  // type 2 and its length read, before the count
    virtual void LabelHandOver() = 0;         // the label record's texts are complete
    virtual uint16_t RestoreHandOver() = 0;   // TrackBuffer and TrackBytes ready on 0
    virtual uint16_t FullTrack() = 0;         // TrackBuffer holds TrackBytes bytes
    // A refill read of the image failed (location 82); the input then ends.
    virtual void ReportReadFailure(uint16_t code) = 0;
};

// Set by the restorer before the header is read.
extern ImageSource* ImageFile;
extern ParserFrontEnd* FrontEnd;

}  // namespace image

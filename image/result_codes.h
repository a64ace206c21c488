// Return codes the restorers test by number. Both systems use the same numbers
// for the cases the program tests; the rest are the program's own.
#pragma once

#include <cstdint>

namespace image {

enum ResultCode : uint16_t {
    NoError = 0,
    StoppedByUser = 1,  // also: a checksum difference in RestoreError
    OwnFileNotOpened = 2,
    ImageFileNotCreated = 3,  // the /D file cannot be created or put in place
    InputEnded = 4,           // the keyboard input ended at a prompt
    InvalidHandle = 6,
    NotEnoughMemory = 8,
    BadImage = 13,  // malformed record stream or inflate data error
    InvalidDrive = 15,
    WriteProtected = 19,
    NotReady = 21,
    SeekMissedImage = 24,
    SectorNotFound = 27,
    ReadFault = 30,
    GeneralFailure = 31,
    StreamTruncated = 38,  // the stream ended before its final block
    DiskChange = 107,
    NotRemovable = 991,
    NoSuchDrive = 992,
};

}  // namespace image

// The image file of /D. It is written under a temporary name beside the name
// given (beside the file a symbolic link leads to) and takes that name in one
// rename only once the whole image is written and its checksum matched, so a
// conversion that fails part-way leaves no half image under the user's name
// and an older file there stays whole until then; a replaced file keeps its
// permissions. A device (/dev/null, a printer) is written directly; a pipe
// or another name that is no file is refused before anything is read.
#pragma once

namespace dos {

// Opens ConversionFile for ConversionFileName. False after telling the user on
// standard error why it cannot be created; nothing else is touched then.
bool OpenConversionFile();

// Closes ConversionFile: after success the temporary file takes the name
// given (false, told, when it cannot); after a failure it is removed and the
// user is told that the image file was not written.
bool FinishConversionFile(bool succeeded);

// For an interrupted restore: closes and removes the temporary file without
// a word.
void AbandonConversionFile();

}  // namespace dos

// The small pieces every use of libdsk in kova shares: a drive handle that
// closes itself, the geometry libdsk is told for a diskette, libdsk's texts,
// and silence where libdsk would print progress on the terminal.
#pragma once

#include <string>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>
#include <cstddef>

#include "tools/images/geometry.h"

namespace tools {

class LibdskDrive {
public:
    LibdskDrive() = default;
    ~LibdskDrive() {
        if (handle_) dsk_close(&handle_);
    }
    LibdskDrive(const LibdskDrive&) = delete;
    LibdskDrive& operator=(const LibdskDrive&) = delete;

    DSK_PDRIVER* Address() { return &handle_; }
    DSK_PDRIVER Get() const { return handle_; }
    // Closes explicitly, for drivers that write their file on close.
    dsk_err_t Close() { return handle_ ? dsk_close(&handle_) : DSK_ERR_OK; }

private:
    DSK_PDRIVER handle_ = nullptr;
};

// libdsk reports progress ("Checking compression...") on the terminal unless
// told where else to put it: nowhere.
void SilenceLibdsk();

std::string LibdskText(dsk_err_t error);

// The physical layout libdsk reads and writes a diskette of this geometry
// with: MFM, sectors numbered from 1, heads alternating.
DSK_GEOMETRY LibdskGeometry(const media::Geometry& geometry);

}  // namespace tools

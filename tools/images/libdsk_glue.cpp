#include "tools/images/libdsk_glue.h"

namespace tools {
namespace {

void Quiet(const char*) {}
void QuietEnd() {}

}  // namespace

void SilenceLibdsk() { dsk_reportfunc_set(Quiet, QuietEnd); }

std::string LibdskText(dsk_err_t error) { return dsk_strerror(error); }

DSK_GEOMETRY LibdskGeometry(const media::Geometry& g) {
    DSK_GEOMETRY d{};
    d.dg_sidedness = SIDES_ALT;
    d.dg_cylinders = g.cylinders;
    d.dg_heads = g.heads;
    d.dg_sectors = g.sectorsPerTrack;
    d.dg_secbase = 1;
    d.dg_secsize = g.bytesPerSector;
    const unsigned trackBytes = unsigned{g.sectorsPerTrack} * g.bytesPerSector;
    // 250 kbit/s for the double-density formats up to 10 sectors of 512
    // bytes, 500 beyond: ImageDisk has modes for 250, 300 and 500 kbit/s only,
    // and keeps a 2.88 MB diskette as 500 kbit/s MFM, as dsktrans writes it.
    d.dg_datarate = trackBytes <= 5120 ? RATE_SD : RATE_HD;
    d.dg_rwgap = trackBytes <= 5120 ? 0x2A : 0x1B;
    d.dg_fmtgap = trackBytes <= 5120 ? 0x50 : 0x6C;
    d.dg_fm = RECMODE_MFM;
    return d;
}

}  // namespace tools

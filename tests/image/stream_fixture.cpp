/*
 * Builds record streams and image files in memory and stands in for the file and the front end
 * that the core works with. Text records are joined into a stream, which can be deflated and
 * wrapped in a file image. The fake file and front end count or record calls and can be told to
 * fail.
 */
#include "tests/image/stream_fixture.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "encoding/byte_order.h"
#include "image/restore_state.h"

namespace fixture {

Bytes TextRecord(uint8_t type, const std::vector<std::string>& texts) {
    Bytes body;
    for (const auto& t : texts) {
        body.insert(body.end(), t.begin(), t.end());
        body.push_back(0);
    }
    Bytes r(9);
    r[0] = type;
    // The length covers the 4-byte count as well as the texts. For {"AB"} the body is 3 bytes, the
    // length 7 and the whole record 12.
    encoding::PutU32(&r[1], static_cast<uint32_t>(body.size() + 4));
    encoding::PutU32(&r[5], static_cast<uint32_t>(texts.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

std::vector<std::string> Messages() {
    std::vector<std::string> m;
    for (int k = 0; k < 66; ++k) m.push_back("M" + std::to_string(k));
    return m;
}

Bytes RecordStream(const std::vector<std::string>& label, const Bytes& sectors) {
    Bytes s = TextRecord(128, Messages());
    Bytes l = TextRecord(2, label);
    s.insert(s.end(), l.begin(), l.end());
    // Sector data has no length field, so it must come last: whatever follows the 255 is track
    // data.
    s.push_back(255);
    s.insert(s.end(), sectors.begin(), sectors.end());
    return s;
}

Bytes Deflate(const Bytes& data) {
    z_stream zs{};
    // Negative window bits give a raw deflate stream without zlib header or checksum, so a reader
    // must inflate with -15 too.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, data.size()) + 16);
    zs.next_in = const_cast<uint8_t*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

Bytes ImageFileBytes(uint32_t imageOffset, const uint8_t params[36], uint16_t checksum,
                     const Bytes& stream) {
    Bytes f(imageOffset, 0xCC);
    f.insert(f.end(), params, params + 36);
    uint8_t field[6];
    encoding::PutU16(field, checksum);
    encoding::PutU32(field + 2, static_cast<uint32_t>(stream.size()));
    f.insert(f.end(), field, field + 6);
    f.insert(f.end(), stream.begin(), stream.end());
    // Bytes after the stream make a reader rely on the stored length and not on the end of the
    // file.
    f.insert(f.end(), 42, 0x5A);
    return f;
}

uint16_t MemoryFile::Read(void* buffer, uint16_t length, uint16_t& got) {
    ++reads;
    // Reads count from 1, so a failReadAt of 0 means no failure. A failed read leaves the position
    // alone.
    if (failReadAt && reads == failReadAt) {
        got = 0;
        return 30;
    }
    const uint32_t left =
        position < data_.size() ? static_cast<uint32_t>(data_.size()) - position : 0;
    // Reading at the end is no error: 4 bytes asked for at position 8 of 10 give a count of 2 and
    // result 0.
    got = static_cast<uint16_t>(std::min<uint32_t>(length, left));
    std::memcpy(buffer, data_.data() + position, got);
    position += got;
    bytesRead += got;
    return 0;
}

uint16_t MemoryFile::Seek(int32_t distance, uint16_t method, uint32_t& newPosition) {
    int64_t base = method == 0 ? 0 : method == 1 ? position : static_cast<int64_t>(data_.size());
    const int64_t target = base + distance;
    if (target < 0) return 131;
    position = static_cast<uint32_t>(target);
    newPosition = position;
    return 0;
}

uint16_t RecordingFrontEnd::StepTest() {
    ++steps;
    return 0;
}

uint16_t RecordingFrontEnd::LabelRecordStart() {
    calls.push_back("label-start");
    return 0;
}

void RecordingFrontEnd::LabelHandOver() { calls.push_back("label"); }

uint16_t RecordingFrontEnd::RestoreHandOver() {
    calls.push_back("restore");
    if (answerRestore) return answerRestore;
    buffer.assign(trackBytes, 0);
    // The core writes straight into this vector's memory, so it must not be resized while tracks
    // are arriving.
    image::TrackBuffer = buffer.data();
    image::TrackBytes = trackBytes;
    return 0;
}

uint16_t RecordingFrontEnd::FullTrack() {
    if (stopAtTrack == static_cast<int>(tracks.size())) return 21;
    // This stores a copy, so the next track may overwrite the buffer.
    tracks.push_back(buffer);
    calls.push_back("track");
    return answerFullTrack;
}

void RecordingFrontEnd::ReportReadFailure(uint16_t code) {
    calls.push_back("read-failure " + std::to_string(code));
}

void ResetCore(image::ImageSource* file, image::ParserFrontEnd* front) {
    image::ResetRestoreState();
    // The pointers are set after the reset and stay borrowed, so both objects must outlive the
    // parsing.
    image::ImageFile = file;
    image::FrontEnd = front;
}

}  // namespace fixture

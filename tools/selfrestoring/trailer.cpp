/*
 * Builds the trailer and reads it back; both directions go through the numeric fields in the same
 * order, so a change to one needs the same change in the other.
 */
#include "tools/selfrestoring/trailer.h"

#include "encoding/byte_order.h"

namespace tools {

std::string IdentificationText() {
    std::string text = std::string("kova ") + KOVA_VERSION + " self-restoring file";
    // With version 0.1.0 the text is exactly 30 characters; a version one character longer loses
    // the final letter.
    text.resize(IdentificationLength, ' ');
    return text;
}

std::array<uint8_t, image::TrailerSize> PackTrailer(const Trailer& t) {
    // Starting from zeros supplies the closing NUL and fills up a short identification.
    std::array<uint8_t, image::TrailerSize> bytes{};
    encoding::ByteWriter w(bytes.data());
    w.U8(t.Version);
    w.U8(t.Flags);
    w.U32(t.RecordStreamLength);
    w.U32(t.BuildTime);
    w.U8(t.DeflateLevel);
    for (std::size_t i = 0; i < IdentificationLength && i < t.Identification.size(); ++i)
        bytes[TrailerNumericBytes + i] = static_cast<uint8_t>(t.Identification[i]);
    return bytes;
}

std::optional<Trailer> UnpackTrailer(const uint8_t* bytes) {
    encoding::ByteReader r(bytes);
    Trailer t;
    t.Version = r.U8();
    t.Flags = r.U8();
    t.RecordStreamLength = r.U32();
    t.BuildTime = r.U32();
    t.DeflateLevel = r.U8();
    // The caller must provide all 42 bytes, as the last one is read even when the version is
    // unknown.
    if (t.Version != TrailerVersion || bytes[image::TrailerSize - 1] != 0) return std::nullopt;
    for (std::size_t i = 0; i < IdentificationLength; ++i) {
        const uint8_t c = bytes[TrailerNumericBytes + i];
        if (c == 0) break;
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        t.Identification += static_cast<char>(c);
    }
    return t;
}

}  // namespace tools

/*
 * Builds self-restoring files in memory for the harnesses and the seeds. One path makes a record
 * stream, plain or scrambled for a password. The other takes a control byte followed by records,
 * deflates the records and sets a header and the stream behind a stub prefix. The two meet through
 * the control byte, which picks the geometry in the header; it has to be the geometry the sector
 * data was made for. The prefix is built once and shared, because the password table is derived
 * from its bytes.
 */
#include "fuzz/record_file.h"

#include <algorithm>

#include "encoding/byte_order.h"
#include "fuzz/fuzz_support.h"
#include "image/container.h"
#include "image/device_params.h"
#include "image/password.h"
#include "image/record_parser.h"
#include "image/stub_slot.h"
#include "tools/images/geometry.h"
#include "tools/selfrestoring/default_messages.h"
#include "tools/selfrestoring/deflate_stream.h"
#include "tools/selfrestoring/record_stream.h"

namespace fuzz {
namespace {

constexpr media::Geometry Geometries[GeometryCount] = {
    // bytes a sector, sectors a track, heads, cylinders
    {128, 1, 1, 1},  // one track of one sector
    {512, 4, 2, 1},
    {512, 9, 2, 2},  // several tracks
    {512, 9, 2, 4},  // sector data over more than one 32,768-byte chunk
};

image::DeviceParams ParamsOf(std::size_t index) {
    const media::Geometry& g = Geometries[index];
    const std::vector<uint8_t> zeros(g.TotalBytes(), 0);
    return image::MakeDeviceParams(tools::ChooseGeometry(zeros, g).Fields);
}

// The small stub with its slot written, up to the image offset.
const std::vector<uint8_t>& FilePrefix() {
    // Both offsets come from the unpadded stub size, so they are taken before the resize. The zero
    // padding then makes the prefix's size equal to the image offset, which the callers rely on.
    static const std::vector<uint8_t> prefix = [] {
        std::vector<uint8_t> stub = SmallStub();
        const long slot = image::FindSlot(stub.data(), stub.size());
        image::WriteSlot(stub.data() + slot, image::ImageOffsetFor(stub.size()),
                         image::DefaultPasswordBaseOffset);
        stub.resize(image::ImageOffsetFor(stub.size()), 0);
        return stub;
    }();
    return prefix;
}

}  // namespace

std::size_t GeometryBytes(std::size_t index) { return Geometries[index].TotalBytes(); }

// Bits 0 and 1 hold the geometry, the bits above them the level less one. Geometry 0 at level 6
// gives 5 << 2 = 20, which FileAroundRecords reads back as 20 & 3 = 0 and 1 + 5 = 6.
uint8_t RecordsControl(std::size_t geometry, int level) {
    return static_cast<uint8_t>(geometry | ((level - 1) << 2));
}

std::vector<uint8_t> FileAroundRecords(const uint8_t* data, std::size_t size, int highestLevel) {
    const std::vector<uint8_t>& prefix = FilePrefix();
    // Empty input counts as control byte 0: the first geometry, level 1 and no records.
    const uint8_t control = size > 0 ? data[0] : 0;
    const std::size_t geometry = (control & 3) % GeometryCount;
    // Every byte value gives a level from 1 to 12 before the cap: 44 >> 2 is 11, so level 12, or 6
    // when highestLevel is 6.
    const int level = std::min(1 + ((control >> 2) % 12), highestLevel);
    const std::vector<uint8_t> records(data + (size > 0 ? 1 : 0), data + size);
    const std::vector<uint8_t> stream = tools::DeflateRaw(records, level);

    std::vector<uint8_t> file = prefix;
    uint8_t header[image::ImageHeaderSize];
    encoding::ByteWriter w(header);
    for (const uint8_t b : ParamsOf(geometry).Bytes) w.U8(b);
    w.U16(0);  // the stored checksum: the reader's own is compared with the tracks
    w.U32(static_cast<uint32_t>(stream.size()));
    file.insert(file.end(), header, header + sizeof header);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

std::vector<uint8_t> ValidRecords(std::size_t index, const std::vector<std::string>& label,
                                  const std::vector<uint8_t>* disk) {
    tools::RecordStreamWriter records;
    records.TextRecord(image::MessageTableRecord, tools::DefaultMessages(), "messages");
    records.TextRecord(image::LabelRecordType, label, "label");
    const std::vector<uint8_t> zeros(GeometryBytes(index), 0);
    const std::vector<uint8_t>& sectors = disk ? *disk : zeros;
    records.SectorData(sectors.data(), sectors.size(), nullptr);
    return records.Bytes();
}

std::vector<uint8_t> ProtectedRecords(std::size_t index, const std::vector<std::string>& texts,
                                      const std::vector<uint8_t>& disk) {
    // The table the restorers derive from the prefix and the first header byte.
    const std::vector<uint8_t>& prefix = FilePrefix();
    const auto imageOffset = static_cast<uint32_t>(prefix.size());
    const uint8_t firstHeaderByte = ParamsOf(index).Bytes[0];
    // The derivation may read the byte at the image offset itself, so the table depends on the
    // geometry too.
    const auto byteAt = [&](uint32_t offset) -> uint8_t {
        return offset < imageOffset ? prefix[offset] : firstHeaderByte;
    };
    const uint32_t start = image::DerivationStart(SeedPassword, image::DefaultPasswordBaseOffset);
    uint8_t table[256];
    if (!image::DeriveSubstitutionTable(start, imageOffset, byteAt, table))
        OracleFailed("the seeds' password derives no table over the small stub");
    // The check text decodes through the table, so the sector data is written through its inverse.
    uint8_t inverse[256];
    image::InvertTable(table, inverse);
    uint8_t check[image::MaxPasswordLength + 1];
    const std::size_t length = image::MakeCheckText(SeedPassword, table, check);

    tools::RecordStreamWriter records;
    records.TextRecord(image::MessageTableRecord, tools::DefaultMessages(), "messages");
    // The explicit length keeps a zero byte in the check text from cutting it short; at() throws
    // when fewer than three texts are given.
    records.TextRecord(image::LabelRecordType,
                       {texts.at(0), texts.at(1), texts.at(2),
                        std::string(reinterpret_cast<const char*>(check), length)},
                       "label");
    records.SectorData(disk.data(), disk.size(), inverse);
    return records.Bytes();
}

std::vector<uint8_t> SmallImagePart() {
    std::vector<uint8_t> input = {RecordsControl(0, 6)};
    const std::vector<uint8_t> records = ValidRecords(0, {"", "", "", ""});
    input.insert(input.end(), records.begin(), records.end());
    std::vector<uint8_t> file = FileAroundRecords(input.data(), input.size());
    // Cutting off exactly the padded prefix leaves the header first, ready to follow another stub.
    file.erase(file.begin(), file.begin() + image::ImageOffsetFor(SmallStub().size()));
    return file;
}

}  // namespace fuzz

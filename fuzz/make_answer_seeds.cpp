// Writes the seeds of the archive answer harness: answers the jailed reader
// gives for small diskettes, with and without bad sectors, and its other
// kinds of answer.
//
// Usage: kova-fuzz-answer-seeds DIR
#include <fstream>
#include <string>

#include "tools/images/archive_answer.h"

namespace {

void Write(const std::string& path, const tools::ArchiveAnswer& answer) {
    const std::vector<uint8_t> bytes = tools::EncodeArchiveAnswer(answer);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string dir = argv[1];
    tools::ArchiveAnswer read;
    read.What = tools::ArchiveAnswer::Read;
    read.Archive.Format = "ImageDisk";
    read.Archive.MarksDataErrors = true;
    read.Archive.Geometry = {128, 4, 1, 2};  // bytes a sector, sectors, heads, cylinders
    read.Archive.Bytes.assign(read.Archive.Geometry.TotalBytes(), 0xE5);
    Write(dir + "/read", read);
    read.Archive.BadSectors = {{{0, 0, 1}, tools::BadSector::DataError},
                               {{1, 0, 4}, tools::BadSector::Missing}};
    Write(dir + "/read-bad-sectors", read);
    tools::ArchiveAnswer other;
    other.What = tools::ArchiveAnswer::NotRecognised;
    Write(dir + "/not-recognised", other);
    other.Text = std::string(1, tools::ArchiveNameMark) + ": a damaged TeleDisk archive (bad)";
    Write(dir + "/damaged", other);
    other.What = tools::ArchiveAnswer::Refused;
    Write(dir + "/refused", other);
    return 0;
}

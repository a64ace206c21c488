#include "tests/os2restore/image_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace os2test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-os2r-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::File(const std::string& name) const {
    return path_ + "/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<uint8_t> RandomDiskette(uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random() >> 24);
    // No boot signature: the geometry comes from the size.
    bytes[510] = bytes[511] = 0;
    return bytes;
}

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BuiltImage BuildImage(const ScratchDir& dir, const std::string& name, const std::string& password,
                      bool withTexts) {
    BuiltImage image;
    image.Diskette = RandomDiskette(static_cast<uint32_t>(std::hash<std::string>{}(name)));
    const std::string disk = dir.File(name + ".img");
    WriteBytes(disk, image.Diskette);
    image.Path = dir.File(name + ".exe");
    std::string command = std::string("'") + KOVA_BINARY + "' build -q -o '" + image.Path + "' '" +
                          disk + "' --stub '" + KOVA_STUB + "'";
    if (withTexts) {
        WriteText(dir.File("label.txt"), LabelText);
        WriteText(dir.File("message.txt"), MessageText);
        WriteText(dir.File("references.txt"), ReferencesText);
        command += " --label '" + dir.File("label.txt") + "' --message '" +
                   dir.File("message.txt") + "' --references '" + dir.File("references.txt") + "'";
    }
    if (!password.empty()) {
        WriteText(dir.File("password.txt"), password + "\n");
        command += " --password-file '" + dir.File("password.txt") + "'";
    }
    const std::string output = dir.File("kova-output.txt");
    image.Built = Run(command + " >'" + output + "' 2>&1") == 0;
    image.Output = ReadText(output);
    return image;
}

}  // namespace os2test

// Whole-file reads and outputs that appear only once they are complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Reads a whole file; throws ToolError(ExitInput) naming the file on failure.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
std::string ReadTextFile(const std::string& path);

// An output written to a temporary file beside its final name and renamed into
// place by Commit. Without Commit the temporary file is removed, so a failed
// run never leaves a half-written output behind.
class OutputFile {
public:
    explicit OutputFile(std::string path, bool executable = false);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Commit();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool executable_;
};

}  // namespace tools

// kova build's text inputs: the same bytes as a --messages file, as a label,
// message or references text, as a password and as a password file; a
// message set that kova build takes is built into a file (with the bytes as
// its label too, where they convert) whose reader gives back what went in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/password.h"
#include "tools/commands/commands.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/code_page.h"
#include "tools/selfrestoring/messages_file.h"
#include "tools/selfrestoring/text_input.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// kova build with the messages file (and the label text, when there is one)
// and the seeds' password: the file it writes holds those texts.
void CheckBuilt(const std::string& utf8, const std::vector<std::string>& messages,
                const std::optional<std::string>& label) {
    const std::filesystem::path dir = fuzz::ScratchFolder();
    WriteFile(dir / "messages.txt", utf8);
    WriteFile(dir / "label.txt", utf8);
    static const std::vector<uint8_t> stub = fuzz::SmallStub();
    WriteFile(dir / "stub", std::string(stub.begin(), stub.end()));
    WriteFile(dir / "disk.img", std::string(512, '\xF6'));
    std::vector<std::string> args = {"-q",
                                     "-o",
                                     (dir / "disk.exe").string(),
                                     (dir / "disk.img").string(),
                                     "--stub",
                                     (dir / "stub").string(),
                                     "--geometry",
                                     "1x1x1x512",
                                     "--messages",
                                     (dir / "messages.txt").string(),
                                     "--password",
                                     fuzz::SeedPassword};
    if (label) args.insert(args.end(), {"--label", (dir / "label.txt").string()});
    const fuzz::CapturedRun built = fuzz::RunCaptured([&] { return tools::RunBuild(args); });
    if (built.Code != 0)
        fuzz::OracleFailed("kova build refused a valid message set: " + built.Error);
    std::ifstream in(dir / "disk.exe", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    fuzz::ClearScratchFolder();
    const fuzz::ReadOutcome read = fuzz::ReadBytes(file, std::string(fuzz::SeedPassword), true);
    if (read.Code != 0) fuzz::OracleFailed("a file kova build made is refused: " + read.Message);
    if (read.Report.Messages != messages)
        fuzz::OracleFailed("a built file holds other messages than its messages file");
    if (label && (read.Report.Label.empty() || read.Report.Label[0] != *label))
        fuzz::OracleFailed("a built file holds another label than its label file");
}

// A message file that parses gives texts that kova info --messages writes
// back into a file giving the same texts.
void CheckMessages(const std::string& utf8, const std::optional<std::string>& label) {
    std::vector<std::string> texts;
    try {
        texts = tools::ParseMessagesFile(utf8, "messages.txt");
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitInput) fuzz::OracleFailed("a messages file ended otherwise");
        return;
    }
    bool valid = true;
    try {
        tools::ValidateMessages(texts, "messages.txt");
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitInput) fuzz::OracleFailed("a message set ended otherwise");
        valid = false;
    }
    if (valid) CheckBuilt(utf8, texts, label);
    const std::string written = tools::FormatMessagesFile(texts);
    std::vector<std::string> again;
    try {
        again = tools::ParseMessagesFile(written, "written.txt");
    } catch (const tools::ToolError& error) {
        fuzz::OracleFailed(std::string("a written message file does not parse: ") + error.what());
    }
    if (again != texts) fuzz::OracleFailed("a written message file gives other texts");
}

std::size_t Count(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// A converted text keeps every character and line but the final line end:
// code page 850, lines ended by CR LF, no NUL.
std::optional<std::string> CheckLabel(const std::string& utf8) {
    std::string text;
    try {
        text = tools::ConvertLabelText(utf8, "label.txt");
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitInput) fuzz::OracleFailed("a label text ended otherwise");
        return std::nullopt;
    }
    if (text.find('\0') != std::string::npos) fuzz::OracleFailed("a converted text holds a NUL");
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            fuzz::OracleFailed("a converted line ends without CR LF");
    const std::string body = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? utf8.substr(3) : utf8;
    const std::size_t lines = Count(body, '\n') - (!body.empty() && body.back() == '\n' ? 1 : 0);
    if (Count(text, '\n') != lines) fuzz::OracleFailed("a converted text has another line count");
    tools::Cp850Problem problem;
    const auto back = tools::Utf8ToCp850(tools::Cp850ToUtf8(text), problem);
    if (!back || *back != text) fuzz::OracleFailed("code page 850 does not come back from UTF-8");
    return text;
}

// A password is what the restorers compare: 1 to 12 characters of code page
// 850, no control character, no lower-case letter.
void CheckPassword(const std::string& utf8) {
    std::string password;
    try {
        password = tools::PreparePassword(utf8);
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitPassword) fuzz::OracleFailed("a password ended otherwise");
        return;
    }
    if (password.empty() || password.size() > image::MaxPasswordLength)
        fuzz::OracleFailed("a prepared password has " + std::to_string(password.size()) +
                           " characters");
    for (const char c : password) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || (b >= 'a' && b <= 'z'))
            fuzz::OracleFailed("a prepared password holds a control or lower-case character");
    }
}

// A password file gives its first line without its line end.
void CheckPasswordFile(const std::vector<uint8_t>& bytes) {
    std::string line;
    try {
        line = tools::ReadPasswordFile(fuzz::MemoryPath(bytes));
    } catch (const tools::ToolError& error) {
        if (error.Code() != tools::ExitInput && error.Code() != tools::ExitPassword)
            fuzz::OracleFailed("a password file ended otherwise");
        return;
    }
    const std::string all(bytes.begin(), bytes.end());
    if (all.compare(0, line.size(), line) != 0)
        fuzz::OracleFailed("a password file's line is not where the file starts");
    if (line.find('\n') != std::string::npos)
        fuzz::OracleFailed("a password file's line holds a line end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckMessages(text, CheckLabel(text));
    CheckPassword(text);
    CheckPasswordFile(std::vector<uint8_t>(data, data + size));
    return 0;
}

// kova info's output layer over self-restoring files around fuzzed record
// streams: the text report (terminal escaping, code page 850 to UTF-8),
// --json (a JSON document with the texts the reader found) and --messages (a
// file that parses back into the same message set).
//
// Input: a flag byte (bit 0: 42 trailer bytes follow it; bit 1: give the
// seeds' password), then an input of the records harness.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "encoding/utf8.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/record_file.h"
#include "image/container.h"
#include "tools/commands/commands.h"
#include "tools/output/tool_error.h"
#include "tools/selfrestoring/code_page.h"
#include "tools/selfrestoring/messages_file.h"

namespace {

// What may reach the user's terminal: UTF-8, and of the controls only line
// ends and tabs.
void CheckTerminalSafe(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F)
                fuzz::OracleFailed("the text report holds control byte " + std::to_string(b));
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = encoding::DecodeUtf8(text, i, c);
        if (n == 0) fuzz::OracleFailed("the text report is not UTF-8");
        if (c <= 0x9F) fuzz::OracleFailed("the text report holds a C1 control");
        i += n;
    }
}

nlohmann::json Utf8Texts(const std::vector<std::string>& cp850) {
    nlohmann::json texts = nlohmann::json::array();
    for (const std::string& t : cp850) texts.push_back(tools::Cp850ToUtf8(t));
    return texts;
}

void CheckJson(const std::string& out, const fuzz::ReadOutcome& read) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception& error) {
        fuzz::OracleFailed(std::string("kova info --json is not JSON: ") + error.what());
    }
    if (read.Code != 0) return;
    const tools::ImageReport& r = read.Report;
    if (document.at("messages") != Utf8Texts(r.Messages))
        fuzz::OracleFailed("kova info --json shows other messages than the file holds");
    static const char* const names[] = {"label", "message", "references"};
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json& shown = document.at("texts").at(names[i]);
        const bool present = i < r.Label.size() && !r.Label[i].empty();
        if (present ? shown != tools::Cp850ToUtf8(r.Label[i]) : !shown.is_null())
            fuzz::OracleFailed(std::string("kova info --json shows another ") + names[i]);
    }
}

void CheckMessagesFile(const std::string& out, const fuzz::ReadOutcome& read) {
    try {
        const std::vector<std::string> texts = tools::ParseMessagesFile(out, "info output");
        if (read.Code == 0 && texts != read.Report.Messages)
            fuzz::OracleFailed("kova info --messages gives a file of other texts");
    } catch (const tools::ToolError& error) {
        fuzz::OracleFailed(std::string("kova info --messages gives a file that does not parse: ") +
                           error.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::size_t trailer = flags & 1 ? image::TrailerSize : 0;
    if (size < 1 + trailer) return 0;
    std::vector<uint8_t> file = fuzz::FileAroundRecords(data + 1 + trailer, size - 1 - trailer, 1);
    file.insert(file.end(), data + 1, data + 1 + trailer);
    const std::optional<std::string> password =
        flags & 2 ? std::optional<std::string>(fuzz::SeedPassword) : std::nullopt;

    const fuzz::ReadOutcome read = fuzz::ReadBytes(file, password, false);
    const std::string path = fuzz::MemoryPath(file);
    std::vector<std::string> args = {path};
    if (password) args.insert(args.end(), {"--password", *password});
    const bool differs =
        read.Report.ChecksumChecked && read.Report.ComputedChecksum != read.Report.StoredChecksum;
    const int expected = read.Code != 0 ? read.Code : differs ? tools::ExitDamaged : tools::ExitOk;

    enum class Mode { Text, Json, Messages };
    for (const auto& [mode, option] : {std::pair{Mode::Text, ""}, std::pair{Mode::Json, "--json"},
                                       std::pair{Mode::Messages, "--messages"}}) {
        std::vector<std::string> modeArgs = args;
        if (mode != Mode::Text) modeArgs.push_back(option);
        const fuzz::CapturedRun run = fuzz::RunCaptured([&] { return tools::RunInfo(modeArgs); });
        if (run.Code != expected)
            fuzz::OracleFailed(std::string("kova info ") + option + " ended with " +
                               std::to_string(run.Code) + ", the reader with " +
                               std::to_string(expected) + " (" + read.Message + ")");
        // A damaged file is shown as far as it could be read: whatever was
        // printed is safe for the terminal and keeps its format, and what a
        // whole file holds is what the reader found.
        CheckTerminalSafe(run.Err);
        if (mode == Mode::Text) CheckTerminalSafe(run.Out);
        if (mode == Mode::Json && run.Error.empty()) CheckJson(run.Out, read);
        if (mode == Mode::Messages && !run.Out.empty()) CheckMessagesFile(run.Out, read);
    }
    return 0;
}

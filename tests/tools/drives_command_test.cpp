// kova drives over a drive table of every kind and state, as text and JSON;
// the JSON strings of the tool escaped as JSON wants them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/tools/drive_process.h"
#include "tests/tools/kova_process.h"
#include "tools/output/json_writer.h"

namespace kovatest {
namespace {

// The environment is built from paths inside the folder, so the two are kept together. Neither
// blank.img nor no-such-device is created here, which is what E and G are listed for. The two
// images differ only in sectors per track: 80 x 2 x 18 x 512 is 1,474,560 bytes and 80 x 2 x 9 x
// 512 is 737,280.
struct Table {
    TempDir dir;
    std::vector<std::string> env;
    Table() {
        WriteBytes(dir.Path("a.img"), std::vector<uint8_t>(1474560, 0));
        WriteBytes(dir.Path("p.img"), std::vector<uint8_t>(737280, 0));
        chmod(dir.Path("p.img").c_str(), 0444);
        env = {"KOVA_DRIVE_A=file:" + dir.Path("a.img"),
               "KOVA_DRIVE_B=alias:A",
               "KOVA_DRIVE_C=fixed",
               "KOVA_DRIVE_D=file:" + dir.Path("p.img"),
               "KOVA_DRIVE_E=file:" + dir.Path("blank.img"),
               "KOVA_DRIVE_F=file:" + dir.Path("a.img") + ",empty",
               "KOVA_DRIVE_G=device:" + dir.Path("no-such-device")};
    }
};

TEST(DrivesCommand, ListsEachLetterWithItsStateAndFormat) {
    Table t;
    const RunResult r = RunKovaWith(t.env, {"drives"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::pair<const char*, const char*> rows[] = {
        {"A:  file", "ready            1.44M 3.5-inch (80x2x18x512)"},
        {"B:  alias    A:", "-"},
        {"C:  fixed", "-"},
        {"D:  file", "write-protected  720K 3.5-inch (80x2x9x512)"},
        {"E:  file", "unformatted      -"},
        {"F:  file", "empty            -"},
        {"G:  device", "missing          -"}};
    // Each search starts past the previous match, so the rows must come in letter order.
    std::size_t at = 0;
    for (const auto& [start, end] : rows) {
        const std::size_t line = r.Out.find(start, at);
        ASSERT_NE(line, std::string::npos) << start << "\n" << r.Out;
        const std::string text = r.Out.substr(line, r.Out.find('\n', line) - line);
        // The text must end the line; whatever stands between the two parts of a row is left
        // unchecked.
        EXPECT_EQ(text.substr(text.size() - std::string(end).size()), end) << text;
        at = line + 1;
    }
    EXPECT_EQ(r.Out.find("H:"), std::string::npos);
}

TEST(DrivesCommand, JsonHasTheSameFacts) {
    Table t;
    const RunResult r = RunKovaWith(t.env, {"drives", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The fragments may appear in any order, but those spanning several lines also fix the order
    // and indentation of neighbouring members, which ties a state to its letter, as for B.
    for (const char* member :
         {"\"letter\": \"A:\",\n      \"backend\": \"file\"",
          "\"state\": \"write-protected\",\n"
          "      \"writeProtected\": true",
          "\"sectorsPerTrack\": 9", "\"state\": \"empty\"",
          "\"letter\": \"B:\",\n      \"backend\": \"alias\",\n      \"target\": \"A:\",\n"
          "      \"state\": null",
          "\"state\": \"missing\""})
        EXPECT_NE(r.Out.find(member), std::string::npos) << member << "\n" << r.Out;
    // The opening is 13 characters long and the closing 6, newlines included, so nothing may be
    // printed before or after the object.
    EXPECT_EQ(r.Out.substr(0, 13), "{\n  \"drives\":");
    EXPECT_EQ(r.Out.substr(r.Out.size() - 6), "  ]\n}\n");
}

TEST(JsonString, EscapesWhatJsonCannotHoldAsItIs) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\r\nnext\ttab", "\"line\\r\\nnext\\ttab\""},
        {std::string("\x01\x1b[31m\x7f", 7), "\"\\u0001\\u001b[31m\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
        {"bad \xff\xc3 end", "\"bad \\ufffd\\ufffd end\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a lone surrogate is no UTF-8
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(tools::JsonString(text), json);
}

}  // namespace
}  // namespace kovatest

// A small JSON writer for the --json outputs: objects, arrays, strings,
// numbers and booleans, written in order, two spaces an indent level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the object being written.
    JsonWriter& Key(std::string_view name);
    // A string: UTF-8 passes as it is, control characters are escaped, and a
    // byte that is not valid UTF-8 becomes U+FFFD.
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // The document, ending with a newline.
    std::string Text() const { return out_ + "\n"; }

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    std::string out_;
    std::vector<bool> hasMembers_;  // per open object or array
    bool afterKey_ = false;
};

// JSON text for one string, with the quotes.
std::string JsonString(std::string_view text);

}  // namespace tools

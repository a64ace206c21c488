/*
 * Builds JSON text in one growing string. Each key or value first passes through BeforeValue,
 * which adds the comma, line break and indent it needs from a stack with one flag per open object
 * or array. Key sets afterKey_, so the value that follows stays on the key's line. The caller must
 * pair each Begin with its End and call Key before each value in an object, since the stack does
 * not record which bracket was opened.
 */
#include "tools/output/json_writer.h"

#include <cstdio>

#include "encoding/utf8.h"

namespace tools {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t code = 0;
        const std::size_t n = encoding::DecodeUtf8(text, i, code);
        // A length of 0 means no valid character starts here; skipping one byte lets decoding pick
        // up again at the next.
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

void JsonWriter::BeforeValue() {
    // The separator was already written before the key, so the value takes none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) out_ += ',';
        hasMembers_.back() = true;
        out_ += '\n';
        // With two containers open, the member is indented four spaces.
        out_.append(hasMembers_.size() * 2, ' ');
    }
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    out_ += bracket;
    hasMembers_.push_back(false);
}

void JsonWriter::Close(char bracket) {
    // The flag is read before the pop, and the indent is computed after it, so the bracket lines
    // up with the line that opened it. An empty container stays on one line, as {}.
    const bool any = hasMembers_.back();
    hasMembers_.pop_back();
    if (any) {
        out_ += '\n';
        out_.append(hasMembers_.size() * 2, ' ');
    }
    out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() {
    Open('{');
    return *this;
}
JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}
JsonWriter& JsonWriter::BeginArray() {
    Open('[');
    return *this;
}
JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += JsonString(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += JsonString(text);
    return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    return *this;
}

}  // namespace tools

/*
 * Builds indented JSON text in one string as the calls arrive. Each open object or array pushes a
 * flag onto hasMembers_, and BeforeValue reads the top flag to put a comma and a newline before
 * every member but the first. Key writes the name and sets afterKey_, so the value that follows
 * stays on the same line. Every Begin call needs its matching End call, and each Key must be
 * followed by exactly one value.
 */
#include "tools/json_writer.h"

#include <cstdio>

#include "config/text.h"

namespace tools {

// The indent is two spaces for each open container, so a member of an object nested inside an
// array starts with four spaces.
void JsonWriter::Newline() {
    out_ += '\n';
    out_.append(hasMembers_.size() * 2, ' ');
}

// Values outside any container get no separator at all.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) out_ += ',';
        hasMembers_.back() = true;
        Newline();
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    hasMembers_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    // An empty container closes on its own line as {} or []. A filled one puts its closer on a new
    // line at the parent's indent, because the stack is popped before Newline runs.
    const bool had = hasMembers_.back();
    hasMembers_.pop_back();
    if (had) Newline();
    out_ += '}';
    // Only a closing object at the outermost level ends with a newline; EndArray never adds one.
    if (hasMembers_.empty()) out_ += '\n';
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasMembers_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    const bool had = hasMembers_.back();
    hasMembers_.pop_back();
    if (had) Newline();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::Key(const std::string& key) {
    // The key goes through String, so it gets the same escaping and, through BeforeValue, the
    // comma and indent of a new member.
    String(key);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(const std::string& value) {
    BeforeValue();
    out_ += '"';
    for (unsigned char c : config::ToWide(value, true)) {
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out_ += escaped;
                } else {
                    out_ += static_cast<char>(c);
                }
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

}  // namespace tools

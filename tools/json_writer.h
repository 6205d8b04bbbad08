// A small streaming JSON writer for the tool's reports. Texts are written as
// UTF-8 with control characters escaped; bytes that are not UTF-8 become
// U+FFFD so that the output is always valid JSON. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(const std::string& key);
    JsonWriter& String(const std::string& value);
    JsonWriter& Number(int64_t value);
    JsonWriter& Bool(bool value);

    // Key and value in one call.
    JsonWriter& Field(const std::string& key, const std::string& value) {
        return Key(key).String(value);
    }
    JsonWriter& Field(const std::string& key, const char* value) { return Key(key).String(value); }
    JsonWriter& Field(const std::string& key, int64_t value) { return Key(key).Number(value); }
    JsonWriter& Field(const std::string& key, int value) { return Key(key).Number(value); }
    JsonWriter& Field(const std::string& key, uint64_t value) {
        return Key(key).Number(static_cast<int64_t>(value));
    }

    const std::string& Text() const { return out_; }

private:
    void BeforeValue();
    void Newline();

    std::string out_;
    // One entry per open container: true once it holds a member.
    std::vector<bool> hasMembers_;
    bool afterKey_ = false;
};

}  // namespace tools

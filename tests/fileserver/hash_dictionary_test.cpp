/*
 * These tests cover the resource index: encoding, parsing, loading from files and looking names
 * up. Each encoded record is one length byte, that many name bytes, then a 4-byte little-endian
 * value. `LoadHashDict` fills one shared index that later loads add to, and `HashDictLookup` reads
 * from it. `SetUp` and `TearDown` free that index so no test sees another's names. `ParseHashDict`
 * is also tested on its own with a local `HashIndex`, where it returns how many bytes it accepted.
 */
#include "fileserver/hash_dictionary.h"

#include <gtest/gtest.h>

#include "orvex/log.h"
#include "tests/support/fixtures.h"

namespace {

using fileserver::HashDictLookup;
using fileserver::LoadHashDict;

// A failed encode records a non-fatal test failure with the error text but still returns whatever
// ended up in `bytes`, so the test goes on.
std::vector<uint8_t> Encode(const std::vector<fileserver::HashDictEntry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fileserver::EncodeHashDict(entries, bytes, error)) << error;
    return bytes;
}

// Filled by `KeepLog` while it is the installed log hook; the test clears it before installing the
// hook and checks it afterwards.
std::vector<std::pair<int, std::string>> gLog;
// The third argument is ignored and the whole C string is kept.
int KeepLog(int level, const char* text, int) {
    gLog.emplace_back(level, text);
    return 0;
}

class HashDictTest : public ::testing::Test {
protected:
    // Freeing before each test as well as after keeps a crashed or failed earlier test from
    // leaving names in the shared index.
    void SetUp() override { fileserver::FreeHashDict(); }
    void TearDown() override { fileserver::FreeHashDict(); }

    std::string WriteDict(const std::string& name, const std::vector<uint8_t>& bytes) {
        testsupport::WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }
    testsupport::TempDir dir_;
};

TEST_F(HashDictTest, RecordsAreLengthNameAndLittleEndianValue) {
    // Worked example: "a/b.png" is 7 bytes, so the record is 7, the seven name bytes, then
    // 0x01020304 as 4, 3, 2, 1. The empty name is just a 0 length byte followed by 7, 0, 0, 0.
    const std::vector<uint8_t> bytes = Encode({{"a/b.png", 0x01020304u}, {"", 7}});
    const std::vector<uint8_t> expected = {7, 'a', '/', 'b', '.', 'p', 'n', 'g', 4,
                                           3, 2,   1,   0,   7,   0,   0,   0};
    EXPECT_EQ(bytes, expected);
}

TEST_F(HashDictTest, LoadedIndexAnswersExactNamesAndTheFirstValueOfARepeatedName) {
    gLog.clear();
    orvex::SetLogHook(KeepLog);
    const bool loaded = LoadHashDict(
        WriteDict("hashdict.txt",
                  Encode({{"ui/Main.swf", 11}, {"ui/Main.swf", 22}, {"", 5}, {"res/a.txt", 33}})));
    orvex::SetLogHook(nullptr);

    ASSERT_TRUE(loaded);
    // "ui/Main.swf" appears twice in the file, with 11 and then 22; the lookup gives 11, so the
    // first record wins.
    EXPECT_EQ(HashDictLookup("ui/Main.swf"), 11u);
    // Lookup compares bytes exactly, so a difference only in letter case finds nothing and gives
    // 0.
    EXPECT_EQ(HashDictLookup("ui/main.swf"), 0u);
    // An empty name is an ordinary key.
    EXPECT_EQ(HashDictLookup(""), 5u);
    EXPECT_EQ(HashDictLookup("res/a.txt"), 33u);
    EXPECT_EQ(HashDictLookup("res/b.txt"), 0u);
    // The load writes exactly one line, at error level, holding its elapsed time.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].first, orvex::kLogError);
    const std::string& text = gLog[0].second;
    // For "12 ms", digits is 2 and the rest is " ms". A value of 0 would mean there is no leading
    // number, and npos would mean there is no unit.
    const size_t digits = text.find_first_not_of("0123456789");
    EXPECT_TRUE(digits > 0 && digits != std::string::npos && text.substr(digits) == " ms") << text;

    // A second file adds to the index; names already there keep their value.
    ASSERT_TRUE(LoadHashDict(WriteDict("more.txt", Encode({{"res/a.txt", 99}, {"new", 1}}))));
    EXPECT_EQ(HashDictLookup("res/a.txt"), 33u);
    EXPECT_EQ(HashDictLookup("new"), 1u);
}

TEST_F(HashDictTest, EmptyFileLoadsAndMissingFileDoesNot) {
    EXPECT_TRUE(LoadHashDict(WriteDict("empty.txt", {})));
    EXPECT_EQ(HashDictLookup("anything"), 0u);
    EXPECT_FALSE(LoadHashDict(dir_ / "absent.txt"));
    // A directory path exists but cannot be read as a file, so the load must fail.
    EXPECT_FALSE(LoadHashDict(dir_.path()));  // a folder exists but cannot be read
}

TEST_F(HashDictTest, InvalidRestOfAFileIsIgnored) {
    const std::vector<uint8_t> good = Encode({{"one", 1}, {"two", 2}});
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"length above 127", {200, 'x', 1, 2, 3, 4}},
        {"name runs past the end", {10, 'a', 'b'}},
        {"value runs past the end", {1, 'z', 1, 2}},
    };
    // Every tail follows two valid records, so the parse must stop exactly where the good bytes
    // end. It keeps both names and takes nothing from the broken record.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        fileserver::HashIndex index;
        EXPECT_EQ(fileserver::ParseHashDict(bytes.data(), bytes.size(), index), good.size())
            << c.what;
        EXPECT_EQ(index.size(), 2u) << c.what;
    }
}

TEST_F(HashDictTest, EncodingRefusesNamesLongerThan127Bytes) {
    std::vector<uint8_t> bytes;
    std::string error;
    // 127 bytes is the longest name the encoder accepts; one byte more fails and fills `error`.
    EXPECT_TRUE(fileserver::EncodeHashDict({{std::string(127, 'n'), 1}}, bytes, error));
    EXPECT_FALSE(fileserver::EncodeHashDict({{std::string(128, 'n'), 1}}, bytes, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

/*
 * Checks CheckValue, which gives the CRC-32 of the content when the extension is listed and the
 * length otherwise. It gives 0 when the name has no extension or the file is absent. Content comes
 * from the bytes passed or, with a null pointer, from the file on disk, where the flag undoes the
 * cache scramble first.
 */
#include "fileserver/check_value.h"

#include <gtest/gtest.h>

#include "fileserver/cache_scramble.h"
#include "tests/support/fixtures.h"

namespace {

using fileserver::CheckValue;
using fileserver::IsListedExtension;

constexpr char kList[] = "cbp,swf,zip,txt,dat";
constexpr uint32_t kCrcOf123456789 = 0xCBF43926;  // the CRC-32 check value

// The list is split at commas, and blanks around entries are dropped. An extension matches only a
// whole entry in the same letter case, and an empty extension never matches.
TEST(CheckValue, ListedMeansOneWholeEntryOfTheList) {
    struct Case {
        const char* extension;
        const char* list;
        bool listed;
    } cases[] = {
        {"txt", kList, true},
        {"cbp", kList, true},
        {"dat", kList, true},
        {"x", kList, false},  // part of "txt", not an entry
        {"xt", kList, false},
        {"zip,txt", kList, false},
        {"TXT", kList, false},  // letter case counts
        {"", kList, false},
        {"", "a,,b", false},
        {"swf", "cbp, swf ,zip", true},  // blanks around entries do not count
        {"png", kList, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsListedExtension(c.extension, c.list), c.listed)
            << "'" << c.extension << "' in '" << c.list << "'";
    }
}

TEST(CheckValue, GivenBytesGiveCrcForListedExtensionsElseLength) {
    const char digits[] = "123456789";
    EXPECT_EQ(CheckValue("a/b.txt", digits, 9, false, kList), kCrcOf123456789);
    EXPECT_EQ(CheckValue("a/b.png", digits, 9, false, kList), 9u);
    EXPECT_EQ(CheckValue("a/b", digits, 9, false, kList), 0u);  // no extension
    // A dot in a folder name is no extension (a cache below ~/.cache must still work).
    EXPECT_EQ(CheckValue("a.dir/b", digits, 9, false, kList), 0u);
    // A backslash also separates folders, so only a dot in the last name counts.
    EXPECT_EQ(CheckValue("a.dir\\b.txt", digits, 9, false, kList), kCrcOf123456789);
    // With bytes passed, the scramble flag does not change the result.
    EXPECT_EQ(CheckValue("a/b.txt", digits, 9, true, kList), kCrcOf123456789);  // bytes given
}

TEST(CheckValue, FilesAreReadWithTheScrambleUndone) {
    testsupport::TempDir dir;
    std::vector<uint8_t> content(3000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> cached = content;
    fileserver::CacheScramble(cached.data(), cached.size());
    testsupport::WriteFile(dir / "plain.txt", content);
    testsupport::WriteFile(dir / "cached.txt", cached);
    testsupport::WriteFile(dir / "cached.png", cached);
    const uint32_t crc = CheckValue("x.txt", content.data(), content.size(), false, kList);

    EXPECT_EQ(CheckValue(dir / "plain.txt", nullptr, 0, false, kList), crc);
    EXPECT_EQ(CheckValue(dir / "cached.txt", nullptr, 0, true, kList), crc);
    // Without the flag the scrambled bytes are taken as they are, giving another CRC.
    EXPECT_NE(CheckValue(dir / "cached.txt", nullptr, 0, false, kList), crc);
    // An unlisted extension gives the length, which the scramble does not change.
    EXPECT_EQ(CheckValue(dir / "cached.png", nullptr, 0, true, kList), 3000u);
    EXPECT_EQ(CheckValue(dir / "absent.txt", nullptr, 0, true, kList), 0u);
}

TEST(CheckValue, ProcessWideListIsUsedWithoutAnExplicitOne) {
    const std::string saved = fileserver::Suffixes();
    fileserver::SetSuffixes("png");
    const char digits[] = "123456789";
    EXPECT_EQ(CheckValue("b.png", digits, 9, false), kCrcOf123456789);
    EXPECT_EQ(CheckValue("b.txt", digits, 9, false), 9u);
    // The list is process-wide, so the test puts the old one back for the tests that follow.
    fileserver::SetSuffixes(saved);
}

}  // namespace

/*
 * Checks the text helpers: cutting UTF-8 without splitting a character, replacing broken sequences
 * with U+FFFD, copying into a fixed buffer only when the text fits, and counting UTF-16 units.
 */
#include "config/text.h"

#include <gtest/gtest.h>

namespace {

// A cut that would end inside a multi-byte sequence backs off to its start. Bytes that form no
// sequence are cut at the limit.
TEST(CutUtf8, NeverEndsInsideACharacter) {
    const std::string han = "\xE6\xB8\xB8";  // 游, three bytes
    const struct {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"ab" + han, 4, "ab"},        // would split the character
        {"ab" + han, 5, "ab" + han},  // fits exactly
        {han + han, 3, han},
        {han + han, 2, ""},
        {"a\xF0\x9F\x98\x80", 4, "a"},                        // four-byte emoji cut before it
        {"\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},  // not UTF-8: cut at the limit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config::CutUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
    }
}

TEST(ToWide, PassesUtf8AndReplacesBrokenBytes) {
    EXPECT_EQ(config::ToWide("localhost", true), "localhost");
    EXPECT_EQ(config::ToWide("游戏", true), "游戏");
    EXPECT_EQ(config::ToWide("a\xFF"
                             "b",
                             true),
              "a\xEF\xBF\xBD"
              "b");
    // Each byte of a broken sequence becomes its own U+FFFD, EF BF BD in UTF-8. The overlong form
    // of '/' counts as broken too.
    EXPECT_EQ(config::ToWide("\xE6\xB8", true), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut sequence
    EXPECT_EQ(config::ToWide("\xC0\xAF", true), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
    EXPECT_EQ(config::ToWide("plain", false), "plain");
}

TEST(ToOemNarrow, RefusesWhatDoesNotFitAndWritesNothing) {
    char buffer[8] = "xxxxxxx";
    // Eight characters need nine bytes with the terminator, one more than the buffer, so nothing
    // is written.
    EXPECT_FALSE(config::ToOemNarrow("12345678", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_TRUE(config::ToOemNarrow("1234567", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "1234567");
}

TEST(Utf16Length, CountsSurrogatePairsTwice) {
    EXPECT_EQ(config::Utf16Length(""), 0u);
    EXPECT_EQ(config::Utf16Length("abc"), 3u);
    EXPECT_EQ(config::Utf16Length("游戏"), 2u);
    EXPECT_EQ(config::Utf16Length("\xF0\x9F\x98\x80"), 2u);
}

}  // namespace

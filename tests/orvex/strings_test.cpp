/*
 * Tests CWideString::ToAnsi, which converts wide text to UTF-8, either into a newly allocated
 * CAnsiString or into a target the caller passes, and CAnsiString::Assign.
 */
#include "orvex/string/strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orvex::string::CAnsiString;
using orvex::string::CWideString;

TEST(Strings, ToAnsiOfAHostNameMakesANewOwnedString) {
    CWideString host(L"localhost");
    // The unique_ptr takes ownership, so the test treats the string returned without a target as
    // the caller's to delete.
    std::unique_ptr<CAnsiString> narrow(host.ToAnsi());
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(narrow->buffer, nullptr);
    EXPECT_STREQ(narrow->buffer, "localhost");
}

TEST(Strings, ToAnsiConversions) {
    struct Case {
        const wchar_t* wide;
        const char* narrow;  // null: the target ends up empty
    };
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    const wchar_t beyond_unicode[] = {static_cast<wchar_t>(0x110000), 0};
    // Empty input, null input, a lone surrogate and a value above 0x10FFFF all leave the target
    // with a null buffer. Because each target starts as "previous text", the old contents must be
    // dropped even when conversion fails.
    const Case cases[] = {
        {L"127.0.0.1", "127.0.0.1"}, {L"", nullptr},
        {nullptr, nullptr},          {L"caf\u00e9", "caf\xC3\xA9"},
        {L"\u20ac", "\xE2\x82\xAC"}, {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {lone_surrogate, nullptr},   {beyond_unicode, nullptr},
    };
    for (const Case& c : cases) {
        CAnsiString target("previous text");
        CWideString wide(c.wide);
        EXPECT_EQ(wide.ToAnsi(&target), &target);
        if (c.narrow == nullptr) {
            EXPECT_EQ(target.buffer, nullptr);
        } else {
            ASSERT_NE(target.buffer, nullptr);
            EXPECT_STREQ(target.buffer, c.narrow);
        }
    }
}

TEST(Strings, AssignCopiesAndMayReuseItsOwnText) {
    CAnsiString text;
    EXPECT_EQ(text.buffer, nullptr);
    text.Assign("example.org");
    EXPECT_STREQ(text.buffer, "example.org");
    // buffer + 8 points at "org" inside the current text, so Assign has to cope with a source that
    // overlaps its own buffer.
    text.Assign(text.buffer + 8);  // points into the current buffer
    EXPECT_STREQ(text.buffer, "org");
    text.Assign(nullptr);
    EXPECT_EQ(text.buffer, nullptr);

    CWideString none(nullptr);
    EXPECT_EQ(none.buffer, nullptr);
}

}  // namespace

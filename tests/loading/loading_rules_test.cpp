// The rules of the loading window and its stages that need no server: the bar's
// arithmetic, the tips, the URLs and the readers of the three answers.
#include <gtest/gtest.h>

#include "loading/checksum_text.h"
#include "loading/dict_zip.h"
#include "loading/loading_urls.h"
#include "loading/progress_model.h"
#include "loading/start_params.h"
#include "loading/tip_rules.h"
#include "tests/support/fixtures.h"
#include "tools/zip_writer.h"

namespace {

using testsupport::Bytes;

// Views the string's bytes as the pointer the parsers take; the string must outlive the call.
const uint8_t* Data(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// With range 0..1000 and step 250, four steps reach 1000, and the fifth wraps to 250 instead of
// going to 1250.
TEST(ProgressModel, LoadingBarStepsWrapsClampsAndShowsPercent) {
    loading::ProgressModel bar;
    bar.SetRange(0, 1000);
    bar.SetStep(250);
    bar.SetPos(0);
    for (int expected : {250, 500, 750, 1000, 250}) {
        bar.StepIt();
        EXPECT_EQ(bar.Pos(), expected);
    }
    // Positions are clamped into the range: -5 becomes 0 and 1500 becomes 1000. The percent is
    // truncated, so 999 shows 99%. The fill follows the percent, not the position: 37 × 446 / 100
    // = 165 and 99 × 446 / 100 = 441, while 100% fills all 446.
    const struct {
        int set, position, percent;
        const char* text;
        int fill;  // of an inner width of 446
    } cases[] = {
        {375, 375, 37, "37%", 165},
        {-5, 0, 0, "0%", 0},
        {1500, 1000, 100, "100%", 446},
        {999, 999, 99, "99%", 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        bar.SetPos(c.set);
        EXPECT_EQ(bar.Pos(), c.position);
        EXPECT_EQ(bar.Percent(), c.percent);
        EXPECT_EQ(bar.PercentText(), c.text);
        EXPECT_EQ(bar.FillExtent(446), c.fill);
    }
    // A range whose ends are equal reads as 1.
    bar.SetRange(7, 7);
    EXPECT_EQ(bar.Range(), 1);
}

// Tip selection: kInitial gives the first tip; a successful kProgress gives the second with the
// stage number; a failed one gives the third followed by the URL; kRetry gives the fourth with the
// stage. An empty list gives "". FormatStageText replaces only %d, turns %% into %, and leaves %s,
// %n and a lone trailing % as text. An invalid UTF-8 byte comes out as U+FFFD.
TEST(TipRules, TextsFollowTheCallAndNeverUseTheTextAsAFormat) {
    const std::vector<std::string> tips = {"T1", "stage %d ok", "failed: ", "again %d", "T5"};
    using loading::TipCall;
    EXPECT_EQ(loading::TipText(tips, TipCall::kInitial, true, 0, ""), "T1");
    EXPECT_EQ(loading::TipText(tips, TipCall::kProgress, true, 2, "u"), "stage 2 ok");
    EXPECT_EQ(loading::TipText(tips, TipCall::kProgress, false, 2, "http://x/a"),
              "failed: http://x/a");
    EXPECT_EQ(loading::TipText(tips, TipCall::kRetry, false, 1, "u"), "again 1");
    EXPECT_EQ(loading::TipText({}, TipCall::kRetry, false, 1, "u"), "");
    EXPECT_EQ(loading::FormatStageText("%s %n %d%% %d%", 3), "%s %n 3% 3%");
    EXPECT_EQ(loading::TipText({"\xff"}, TipCall::kInitial, true, 0, ""), "\xEF\xBF\xBD");
}

// WithServicePort appends with ? or with &, depending on whether a query is already present.
// CacheBreaker prints the tick as a signed 32-bit number: 2147483648 becomes -2147483648 and
// 4294967295 becomes -1. JoinUrl adds a slash only when the base lacks one.
TEST(LoadingUrls, ServicePortCacheBreakerAndJoin) {
    EXPECT_EQ(loading::WithServicePort("http://g/start", 9801),
              "http://g/start?connectPort=9801&clientversionz=2");
    EXPECT_EQ(loading::WithServicePort("http://g/start?u=1", 9801),
              "http://g/start?u=1&connectPort=9801&clientversionz=2");
    const struct {
        uint32_t tick;
        const char* text;
    } breakers[] = {{0, "?0"},
                    {2147483647u, "?2147483647"},
                    {2147483648u, "?-2147483648"},
                    {4294967295u, "?-1"}};
    for (const auto& b : breakers) EXPECT_EQ(loading::CacheBreaker(b.tick), b.text);
    EXPECT_EQ(loading::JoinUrl("http://c/x", "h.txt"), "http://c/x/h.txt");
    EXPECT_EQ(loading::JoinUrl("http://c/x/", "h.txt"), "http://c/x/h.txt");
}

// Covered here: &amp; is decoded; a BOM and an XML declaration are accepted; the first of repeated
// elements wins; CDATA is taken literally. An empty or missing value, or a child element, gives
// kMissingValue, and a different root, non-XML text or empty input gives kNoRoot. On any failure
// flashVars is left empty, even when the document held one.
TEST(StartParams, DocumentsAreReadAsTheGameServerWritesThem) {
    using R = loading::StartParamsResult;
    const struct {
        const char* what;
        std::string xml;
        R result;
        const char* flashVars;
    } cases[] = {
        {"plain",
         "<root><flashVars>a=1&amp;b=2</flashVars><cdnUrl>http://c/</cdnUrl>"
         "<asynUrl>http://n</asynUrl></root>",
         R::kOk, "a=1&b=2"},
        {"BOM, declaration, first of repeated elements",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root><flashVars>one</flashVars>"
         "<flashVars>two</flashVars><cdnUrl>c</cdnUrl><asynUrl>n</asynUrl></root>",
         R::kOk, "one"},
        {"CDATA",
         "<root><flashVars><![CDATA[x<y]]></flashVars><cdnUrl>c</cdnUrl>"
         "<asynUrl>n</asynUrl></root>",
         R::kOk, "x<y"},
        {"asynUrl empty", "<root><flashVars>f</flashVars><cdnUrl>c</cdnUrl><asynUrl/></root>",
         R::kMissingValue, ""},
        {"cdnUrl missing", "<root><flashVars>f</flashVars><asynUrl>n</asynUrl></root>",
         R::kMissingValue, ""},
        {"value not text",
         "<root><flashVars><b>f</b></flashVars><cdnUrl>c</cdnUrl>"
         "<asynUrl>n</asynUrl></root>",
         R::kMissingValue, ""},
        {"other document element", "<params><flashVars>f</flashVars></params>", R::kNoRoot, ""},
        {"not XML", "<html><body>502 Bad Gateway", R::kNoRoot, ""},
        {"empty", "", R::kNoRoot, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loading::StartParams params;
        EXPECT_EQ(loading::ParseStartParams(Data(c.xml), c.xml.size(), params), c.result);
        EXPECT_EQ(params.flashVars, c.flashVars);
    }
}

// The text needs two numbers separated by whitespace. Negatives keep their low 32 bits, so -1
// reads as 4294967295. Text after the second number is ignored, and a first field that is not a
// number reads as 0. Nothing after a NUL is seen, so "1\0 2" fails. A single number fails even
// with trailing spaces.
TEST(ChecksumText, TwoNumbersKeepTheirLow32Bits) {
    const struct {
        std::string text;
        bool ok;
        uint32_t movie, dict;
    } cases[] = {
        {"123 456\r\n", true, 123, 456},
        {"4294967295   4294967294", true, 4294967295u, 4294967294u},
        {"-1 -2", true, 4294967295u, 4294967294u},
        {"123 456abc", true, 123, 456},
        {"abc 7", true, 0, 7},
        {std::string("1 2\0 3", 6), true, 1, 2},
        {"12345", false, 0, 0},
        {"12345   ", false, 0, 0},
        {std::string("1\0 2", 4), false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        loading::Checksums checks;
        ASSERT_EQ(loading::ParseChecksumText(Data(c.text), c.text.size(), checks), c.ok);
        EXPECT_EQ(checks.movie, c.movie);
        EXPECT_EQ(checks.dict, c.dict);
    }
}

// The dictionary item is matched without regard to case. An item with no bytes counts as not
// found. `dict` stays empty for every result but kOk. Bytes that are not a valid archive give
// kNotArchive.
TEST(DictZip, TheDictionaryItemIsFoundWithoutRegardToCase) {
    using R = loading::DictZipResult;
    const struct {
        const char* what;
        std::vector<tools::ZipEntry> entries;
        R result;
    } cases[] = {
        {"same name", {{"hashdict.txt", Bytes("dict")}}, R::kOk},
        {"upper case", {{"readme", Bytes("r")}, {"HASHDICT.TXT", Bytes("dict")}}, R::kOk},
        {"missing", {{"other.txt", Bytes("dict")}}, R::kNotFound},
        {"empty item", {{"hashdict.txt", {}}}, R::kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> zip, dict;
        ASSERT_TRUE(tools::BuildZip(c.entries, zip));
        EXPECT_EQ(loading::ExtractHashDict(zip.data(), zip.size(), "hashdict.txt", dict), c.result);
        EXPECT_EQ(dict, c.result == R::kOk ? Bytes("dict") : std::vector<uint8_t>());
    }
    std::vector<uint8_t> dict;
    const auto junk = Bytes("PK\x03\x04 not an archive");
    EXPECT_EQ(loading::ExtractHashDict(junk.data(), junk.size(), "hashdict.txt", dict),
              R::kNotArchive);
}

}  // namespace

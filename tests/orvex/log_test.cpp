/*
 * Checks the logging hook API: LogMessage and LogError format a message, hand it to whatever hook
 * SetLogHook installed, and return that hook's result, or 0 when none is set. The Log fixture
 * installs CaptureHook, which records the latest call in gCaptured, and TearDown sets the hook
 * back to null because the hook is global state shared by every test. The tests cover truncation
 * at 1023 bytes on UTF-8 character boundaries, the errno suffix LogError appends, exclusive entry
 * into the hook across threads, and the file hook that appends one timestamped line per message.
 */
#include "orvex/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "orvex/log_file.h"

namespace {

// Holds only the most recent hook call plus a running count; SetUp resets it so each test starts
// from zero calls.
struct Captured {
    int calls = 0;
    int level = 0;
    int length = 0;
    std::string text;
};
Captured gCaptured;

// Returns 77, a value no logging function would produce by itself, so a test can tell that
// LogMessage passes the hook's result straight back to its caller.
int CaptureHook(int level, const char* text, int length) {
    ++gCaptured.calls;
    gCaptured.level = level;
    gCaptured.length = length;
    gCaptured.text = text;  // the hook gets a terminated text
    return 77;
}

// A second, distinct hook. It lets a test check that SetLogHook returns the previously installed
// hook and that a failed install leaves the hook unchanged.
int OtherHook(int, const char*, int) { return 1; }

// Checks only that no multibyte sequence is cut off at the end. The sequence length comes from the
// lead byte alone (for example 0xE2 matches 1110xxxx, so 3 bytes), and it fails when that length
// runs past the string. Continuation bytes are not inspected.
bool IsCompleteUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t need = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        if (i + need > text.size()) return false;
        i += need;
    }
    return true;
}

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gCaptured = Captured{};
        orvex::SetLogHook(&CaptureHook);
    }
    void TearDown() override { orvex::SetLogHook(nullptr); }
};
// Suites carry the library name so `ctest -R orvex` selects them.
using Log = LogFixture;

// A plain TEST rather than the fixture, because it must run with no hook at all. It clears
// gCaptured itself and seeds errno so the test can confirm that neither call changes errno.
TEST(LogNoHook, ReturnsZeroAndReachesNoHook) {
    orvex::SetLogHook(nullptr);
    gCaptured = Captured{};
    errno = 12345;
    EXPECT_EQ(orvex::LogMessage(orvex::kLogInfo, "value %d", 1), 0);
    EXPECT_EQ(orvex::LogError(ENOENT, "open %s", "x"), 0);
    EXPECT_EQ(errno, 12345);
    EXPECT_EQ(gCaptured.calls, 0);
}

TEST_F(Log, HookGetsLevelTextLengthAndItsResultIsReturned) {
    EXPECT_EQ(orvex::LogMessage(orvex::kLogInfo, "bind %s:%d", "127.0.0.1", 8080), 77);
    EXPECT_EQ(gCaptured.level, orvex::kLogInfo);
    EXPECT_EQ(gCaptured.text, "bind 127.0.0.1:8080");
    EXPECT_EQ(gCaptured.length, 19);
    EXPECT_EQ(orvex::SetLogHook(&OtherHook), &CaptureHook);
    EXPECT_EQ(orvex::LogMessage(orvex::kLogError, "x"), 1);
}

// Each UTF-8 width from 1 to 4 bytes is placed so that the 1023-byte limit falls at every offset
// inside a character, and the cut must back up to the last whole character.
TEST_F(Log, LongMessagesAreCutAt1023BytesOnACharacterBoundary) {
    const std::string characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const std::string& ch : characters) {
        const int width = static_cast<int>(ch.size());
        for (int shift = 0; shift <= 4; ++shift) {
            // ASCII up to 1023 - shift, then the character repeated past the limit.
            std::string input(static_cast<size_t>(1023 - shift), 'a');
            for (int i = 0; i < 10; ++i) input += ch;
            orvex::LogMessage(orvex::kLogInfo, "%s", input.c_str());
            // Keeps the ASCII prefix plus only the whole characters that fit into the remaining
            // shift bytes. For width 3 and shift 4: 1019 + 4/3*3 = 1022, so the second character,
            // which would end at byte 1025, is dropped entirely.
            const int expected = 1023 - shift + shift / width * width;
            EXPECT_EQ(gCaptured.length, expected) << "width " << width << " shift " << shift;
            EXPECT_EQ(gCaptured.text.size(), static_cast<size_t>(gCaptured.length));
            EXPECT_EQ(gCaptured.text, input.substr(0, static_cast<size_t>(expected)));
            EXPECT_TRUE(IsCompleteUtf8(gCaptured.text));
        }
    }
}

TEST_F(Log, LogErrorAppendsCodeAndTrimmedSystemText) {
    struct Case {
        int code;
        const char* expected;
    };
    // The result is "<message> <code> <system text>". Code 1000013 keeps its full text, which
    // shows the trimming is not applied to every unknown-error text.
    const Case cases[] = {
        {0, "open f 0 Success"},
        {ENOENT, "open f 2 No such file or directory"},
        // glibc's text is "Unknown error 1000012": the trailing digits up to '2' and the
        // blank before them fall under the trimming rule.
        {1000012, "open f 1000012 Unknown error"},
        {1000013, "open f 1000013 Unknown error 1000013"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvex::LogError(c.code, "open %s", "f"), 77);
        EXPECT_EQ(gCaptured.level, orvex::kLogError);
        EXPECT_EQ(gCaptured.text, c.expected);
        EXPECT_EQ(gCaptured.length, static_cast<int>(gCaptured.text.size()));
    }
}

// 1010 bytes of message plus " 2 No such fi" (13 bytes) makes exactly 1023, so the suffix is cut
// in the middle of its text. A message that already fills 1023 bytes gets no suffix at all.
TEST_F(Log, LogErrorCutsTheSystemTextToTheRoomLeft) {
    const std::string message(1010, 'm');
    orvex::LogError(ENOENT, "%s", message.c_str());
    EXPECT_EQ(gCaptured.length, 1023);
    EXPECT_EQ(gCaptured.text, message + " 2 No such fi");

    const std::string full(1023, 'm');
    orvex::LogError(ENOENT, "%s", full.c_str());
    EXPECT_EQ(gCaptured.text, full);
}

// gInside counts the threads currently inside the hook. A nonzero value from fetch_add means
// another thread was already there, and the yield widens that window so an overlap is more likely
// to show.
std::atomic<int> gInside{0};
std::atomic<bool> gOverlap{false};
int ExclusiveHook(int, const char*, int length) {
    if (gInside.fetch_add(1) != 0) gOverlap = true;
    std::this_thread::yield();
    gInside.fetch_sub(1);
    return length;
}

// Alternates LogMessage and LogError so that both entry points have to serialise against the same
// hook.
TEST_F(Log, HookIsNeverEnteredByTwoThreadsAtOnce) {
    orvex::SetLogHook(&ExclusiveHook);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                if (i % 2) {
                    orvex::LogMessage(orvex::kLogInfo, "thread %d line %d", t, i);
                } else {
                    orvex::LogError(EAGAIN, "thread %d line %d", t, i);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(gOverlap.load());
}

class FileLogHookFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, which is why it needs the writable pattern.data().
        // dir_ is set only after it succeeds.
        std::string pattern = ::testing::TempDir() + "orvex_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the file hook first so the log file is closed before the directory holding it is
    // deleted.
    void TearDown() override {
        orvex::RemoveFileLogHook();
        orvex::SetLogHook(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::filesystem::path dir_;
};
// Suites carry the library name so `ctest -R orvex` selects them.
using FileLogHook = FileLogHookFixture;

// The line written in advance must survive, which shows the log is opened for append and not
// truncated.
TEST_F(FileLogHook, AppendsOneStampedLinePerMessage) {
    const std::string path = (dir_ / "launcher.log").string();
    std::ofstream(path) << "earlier line\n";
    ASSERT_TRUE(orvex::InstallFileLogHook(path));
    orvex::LogMessage(orvex::kLogInfo, "fetch %s", "a.swf");
    orvex::LogError(0, "close");
    // Level 7 has no name, so it is written as "[level 7]".
    orvex::LogMessage(7, "odd");
    orvex::RemoveFileLogHook();
    // Returning 0 after removal shows RemoveFileLogHook leaves no hook installed at all.
    EXPECT_EQ(orvex::LogMessage(orvex::kLogInfo, "after removal"), 0);

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier line");
    // Date, then time to milliseconds, then one blank before the bracketed level.
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )";
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"(\[info\] fetch a\.swf)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + R"(\[error\] close 0 Success)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + R"(\[level 7\] odd)"))) << lines[3];
}

// The path's parent directory does not exist, so opening fails. SetLogHook then returning
// OtherHook proves the failed install left the earlier hook in place.
TEST_F(FileLogHook, UnopenableFileInstallsNothing) {
    orvex::SetLogHook(&OtherHook);
    EXPECT_FALSE(orvex::InstallFileLogHook((dir_ / "missing" / "x.log").string()));
    EXPECT_EQ(orvex::SetLogHook(nullptr), &OtherHook);
}

}  // namespace

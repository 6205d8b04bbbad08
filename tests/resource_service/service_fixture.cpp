/*
 * Gives each test a service of its own on a free loopback port, with a cache folder under a
 * temporary directory and the worker already running. A log hook collects every log line into one
 * shared list, which is cleared each time a LogCapture is built. Because `log_` is a member, its
 * hook is in place before SetUp runs, so the lines written while the service starts are captured.
 * The helpers store files in the cache's scrambled form, write and load an index file, and open
 * connections that have passed the check bytes and read the greeting.
 */
#include "tests/resource_service/service_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "fileserver/cache_scramble.h"
#include "fileserver/check_value.h"
#include "fileserver/facade.h"
#include "fileserver/protocol_constants.h"
#include "orvex/log.h"

namespace testsupport {
namespace {

// Guards gLogLines: the log hook appends to it from service threads while the test thread reads
// it.
std::mutex gLogMutex;
std::vector<std::string> gLogLines;

}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> guard(gLogMutex);
        gLogLines.clear();
    }
    // Not under gLogMutex: the hook runs under the log's own lock and takes
    // gLogMutex, so taking them the other way round here could deadlock.
    orvex::SetLogHook(&LogCapture::Hook);
}

LogCapture::~LogCapture() { orvex::SetLogHook(nullptr); }

// Copies exactly `length` bytes, so the text need not end in a NUL. The level is ignored, so lines
// of every level are kept.
int LogCapture::Hook(int, const char* text, int length) {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLogLines.emplace_back(text, static_cast<size_t>(length));
    return 0;
}

// Returns a copy taken under the lock, so callers can search it while the hook keeps appending.
std::vector<std::string> LogCapture::Lines() {
    std::lock_guard<std::mutex> guard(gLogMutex);
    return gLogLines;
}

bool LogCapture::Contains(const std::string& text) {
    const auto lines = Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

void ServiceTest::SetUp() {
    cacheDir_ = dir_ / "cache";
    std::filesystem::create_directories(cacheDir_);
    // Port 0 asks the service to choose; the port it reports must be positive.
    port_ = fileserver::FileSrvStart(0);
    ASSERT_GT(port_, 0);
    fileserver::FileSrvSetLocalDir(cacheDir_);
    fileserver::FileSrvSetSuffixes(fileserver::kDefaultSuffixes);
    // The worker reports 1 here because a server is already running; without one it reports 0.
    ASSERT_EQ(fileserver::FileSrvStartWorker(), 1);
}

void ServiceTest::TearDown() { fileserver::FileSrvShutdown(); }

void ServiceTest::CacheFile(const std::string& name, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> stored = content;
    fileserver::CacheScramble(stored.data(), stored.size());
    WriteFile(cacheDir_ + "/" + name, stored);
}

void ServiceTest::LoadIndex(const std::vector<fileserver::HashDictEntry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fileserver::EncodeHashDict(entries, bytes, error)) << error;
    // The index file sits in the fixture directory and each call overwrites it, so only the latest
    // entries are loaded.
    WriteFile(dir_ / "hashdict.txt", bytes);
    ASSERT_TRUE(fileserver::FileSrvLoadHashDict(dir_ / "hashdict.txt"));
}

void ServiceTest::ConnectVerified(ProtocolClient& client) {
    ASSERT_TRUE(client.Connect(port_));
    ASSERT_TRUE(client.Verify());
    auto greeting = client.Read(4);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(std::memcmp(greeting->data(), fileserver::kGreeting, 4), 0);
}

}  // namespace testsupport

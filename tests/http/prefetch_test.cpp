// launcher-tool prefetch against a real nginx: what it downloads, skips and reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fileserver/cache_scramble.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"
#include "http/cache_file_writer.h"
#include "tests/http/nginx_process.h"
#include "tools/commands.h"

namespace httptest {
namespace {

using testsupport::BuiltProgram;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using testsupport::TempDir;

// Builds deterministic bytes: each byte is the seed character at i modulo the seed length, plus i,
// truncated to 8 bits. For example, seed "png" at i = 4 gives 'n' (110) + 4 = 114.
std::vector<uint8_t> Content(const std::string& seed, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed[i % seed.size()] + i);
    return bytes;
}

// Computes the value the index holds for `name` with these bytes, using fileserver::CheckValue and
// the default suffixes.
uint32_t ValueOf(const std::string& name, const std::vector<uint8_t>& bytes) {
    return fileserver::CheckValue(name, bytes.data(), bytes.size(), false,
                                  fileserver::kDefaultSuffixes);
}

// The cache holds files scrambled. Applying CacheScramble to the bytes read back yields the
// content the test published, which is what the comparisons below rely on.
std::vector<uint8_t> Unscrambled(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    fileserver::CacheScramble(bytes.data(), bytes.size());
    return bytes;
}

class PrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test of this fixture is skipped, not failed, when the nginx binary is absent.
        if (!NginxProcess::Installed()) {
            GTEST_SKIP() << NginxProcess::kBinary << " is missing; scripts/setup.sh installs it";
        }
    }

    // Puts `bytes` on the content server under `name`.
    void Publish(const std::string& name, const std::vector<uint8_t>& bytes) {
        testsupport::WriteFile(root_ / name, bytes);
    }

    // Overwrites hashdict.txt in the work folder, so a test can change the index between two
    // prefetch runs. The ASSERT only ends this helper; the caller keeps running after a failure.
    void WriteIndex(const std::vector<fileserver::HashDictEntry>& entries) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(fileserver::EncodeHashDict(entries, bytes, error)) << error;
        testsupport::WriteFile(work_ / "hashdict.txt", bytes);
    }

    // Runs the built launcher-tool as a separate process. Because --cdn is nginx's /res URL, an
    // index name n is fetched from root_/res/n. Every argument is shell-quoted.
    testsupport::CommandResult Prefetch(const NginxProcess& nginx) {
        return RunCommand(ShellQuote(BuiltProgram("launcher-tool")) + " prefetch --cdn " +
                          ShellQuote(nginx.Url("/res")) + " --index " +
                          ShellQuote(work_ / "hashdict.txt") + " --dir " +
                          ShellQuote(work_ / "cache/game"));
    }

    TempDir root_;  // what nginx serves; resources under /res
    TempDir work_;
};

// One index mixes every outcome: three plain downloads, a stale cached file, a file present only
// in the cache, a 404, a name that climbs out of the cache folder, and a file whose content does
// not match its index value.
TEST_F(PrefetchTest, FillsTheCacheSkipsCurrentFilesAndListsFailures) {
    const auto text = Content("text", 5000);
    const auto image = Content("png", 700);
    const auto data = Content("dat", 300);
    const auto fresh = Content("fresh", 64);
    const auto current = Content("kept", 90);
    Publish("res/a.txt", text);
    Publish("res/img/b.png", image);
    Publish("res/c/d/e.dat", data);
    Publish("res/stale.png", fresh);
    Publish("res/wrong.txt", text);
    // current.txt is only in the cache: fetching it would fail.
    ASSERT_TRUE(
        http::WriteCacheFile(work_ / "cache/game/current.txt", current.data(), current.size()));
    // The cached stale.png holds the image bytes, but the index carries the value of `fresh`, so
    // the cached copy does not match and must be replaced.
    ASSERT_TRUE(http::WriteCacheFile(work_ / "cache/game/stale.png", image.data(), image.size()));

    const std::vector<fileserver::HashDictEntry> good = {
        {"a.txt", ValueOf("a.txt", text)},
        {"img/b.png", ValueOf("img/b.png", image)},
        {"c/d/e.dat", ValueOf("c/d/e.dat", data)},
        {"stale.png", ValueOf("stale.png", fresh)},
        {"current.txt", ValueOf("current.txt", current)},
    };
    // `good` is kept apart so the second run can use an index without the three bad names.
    std::vector<fileserver::HashDictEntry> entries = good;
    entries.push_back({"missing.txt", 1234});
    entries.push_back({"../evil.txt", 1});
    entries.push_back({"wrong.txt", 42});
    WriteIndex(entries);

    NginxProcess nginx(root_.path());
    const auto first = Prefetch(nginx);
    // The first run ends with exit code 1 because some names failed; the second run, with no
    // failures, is expected to end with 0.
    EXPECT_EQ(first.exitCode, 1) << first.out << first.err;
    for (const char* expected :
         {"8 names, 1 current, 5 downloaded", "3 failed", "failed missing.txt: HTTP 404",
          "failed ../evil.txt: not a name inside the cache folder",
          "failed wrong.txt: content does not match the index"}) {
        EXPECT_NE(first.out.find(expected), std::string::npos) << expected << "\n" << first.out;
    }
    EXPECT_EQ(Unscrambled(work_ / "cache/game/a.txt"), text);
    EXPECT_EQ(Unscrambled(work_ / "cache/game/img/b.png"), image);
    EXPECT_EQ(Unscrambled(work_ / "cache/game/c/d/e.dat"), data);
    EXPECT_EQ(Unscrambled(work_ / "cache/game/stale.png"), fresh);
    EXPECT_EQ(Unscrambled(work_ / "cache/game/current.txt"), current);
    // cache/game/../evil.txt would resolve to cache/evil.txt, so its absence shows the rejected
    // name wrote nothing outside the cache folder.
    EXPECT_FALSE(std::filesystem::exists(work_ / "cache/evil.txt"));

    // Everything the first run wrote now matches the index, so this run must download nothing.
    WriteIndex(good);
    const auto second = Prefetch(nginx);
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("5 names, 5 current, 0 downloaded"), std::string::npos) << second.out;
}

// Calls RunPrefetch in-process. Each misuse, and an index file that was never written, must return
// 2 and put the case's message text on err. The "no folder" case gives everything except --dir.
TEST(PrefetchArguments, MisuseAndUnreadableIndexAreRefused) {
    TempDir dir;
    struct Case {
        const char* what;
        tools::Args args;
        const char* message;
    } cases[] = {
        {"no arguments", {}, "usage: launcher-tool prefetch"},
        {"no folder", {"--cdn", "http://127.0.0.1:1/", "--index", "x"}, "usage:"},
        {"unknown option", {"--fast"}, "unexpected argument --fast"},
        {"missing index",
         {"--cdn", "http://127.0.0.1:1/", "--index", dir / "none.txt", "--dir", dir / "c"},
         "none.txt"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(tools::RunPrefetch(c.args, out, err), 2) << c.what;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
    }
}

}  // namespace
}  // namespace httptest

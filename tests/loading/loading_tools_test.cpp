// The operator's deployment tools: cipher/decipher, index, serve and load.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <sstream>

#include "config/files.h"
#include "fileserver/check_value.h"
#include "fileserver/facade.h"
#include "fileserver/hash_dictionary.h"
#include "loading/checksum_text.h"
#include "loading/dict_zip.h"
#include "loading/start_params.h"
#include "tests/loading/loading_fixture.h"
#include "tools/commands.h"
#include "tools/dev_server.h"

namespace loadingtest {
namespace {

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A key of exactly 16 bytes, the only length the cipher tool accepts; it is passed with --key and
// also handed straight to FileSrvDecrypt.
constexpr char kKey[] = "0123456789abcdef";

// Exit code plus everything a tool wrote to its output and error streams during one in-process
// run.
struct ToolRun {
    int code;
    std::string out, err;
};

// Calls the command function directly with string streams, so tests can check the exit code and
// messages without starting a process.
ToolRun RunTool(int (*command)(const tools::Args&, std::ostream&, std::ostream&),
                const tools::Args& args) {
    std::ostringstream out, err;
    const int code = command(args, out, err);
    return {code, out.str(), err.str()};
}

// A packed executable whose cg.txt adds `extraGlobal` to the tests' deployment.
std::string PackedExecutable(const TempDir& dir, const std::string& extraGlobal) {
    testsupport::Items items = testsupport::MinimalDeployment();
    // Replaces the minimal deployment's cg.txt, so a tool given this package with --exe reads the
    // extra settings, such as aesKey or file names.
    items["config/cg.txt"] = Bytes(DeploymentIni(0, extraGlobal));
    const std::string exe = dir / "game.bin";
    testsupport::WritePackedExecutable(exe, testsupport::HostExecutable(), items);
    return exe;
}

TEST(CipherTool, RoundTripsAndMatchesTheGameWindowsDecipher) {
    TempDir dir;
    const std::string exe = PackedExecutable(dir, "aesKey=fedcba9876543210\n");
    // The lengths cover empty input, less than one 16-byte block, exactly one block and sizes that
    // end mid-block; every ciphered file must keep the input's length.
    for (size_t length : {0, 15, 16, 35, 20}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> movie(length);
        for (size_t i = 0; i < length; ++i) movie[i] = static_cast<uint8_t>(i * 7 + 1);
        WriteFile(dir / "movie.swf", movie);
        // Each movie is ciphered twice: once with the key given on the command line, once with the
        // key the tool reads from the packed executable's aesKey setting. The key column is what
        // FileSrvDecrypt must use to get the movie back.
        for (const auto& [option, key] :
             {std::pair<std::string, std::string>{"--key", kKey}, {"--exe", "fedcba9876543210"}}) {
            const std::string value = option == "--key" ? key : exe;
            ASSERT_EQ(
                RunTool(tools::RunCipher, {option, value, dir / "movie.swf", dir / "c.dat"}).code,
                0);
            auto ciphered = ReadFile(dir / "c.dat");
            ASSERT_EQ(ciphered.size(), length);
            // Inputs shorter than one block are not required to change; only from 16 bytes on must
            // the ciphertext differ from the movie.
            if (length >= 16) {
                EXPECT_NE(ciphered, movie);
            }
            // One byte longer than the movie, so data() is a usable pointer even when the length
            // is 0; it is trimmed back before the comparison.
            std::vector<uint8_t> plain(length + 1);
            ciphered.reserve(1);  // a valid pointer for the empty movie too
            // The game's decipher must return the full length and give back the movie, so the tool
            // and the game agree on the format.
            EXPECT_EQ(fileserver::FileSrvDecrypt(ciphered.data(), static_cast<int>(length), key,
                                                 plain.data()),
                      static_cast<int>(length));
            plain.resize(length);
            EXPECT_EQ(plain, movie);
            ASSERT_EQ(
                RunTool(tools::RunDecipher, {option, value, dir / "c.dat", dir / "p.swf"}).code, 0);
            EXPECT_EQ(ReadFile(dir / "p.swf"), movie);
        }
    }
}

TEST(CipherTool, RefusesKeysOfTheWrongLengthAndMisuse) {
    TempDir dir;
    WriteFile(dir / "movie.swf", std::string("0123456789abcdefXYZ"));
    // Refused in turn: a 5-byte key, a 24-byte key, both --key and --exe, no key option at all,
    // and an input file that does not exist.
    const tools::Args refused[] = {
        {"--key", "short", dir / "movie.swf", dir / "out"},
        {"--key", "0123456789abcdef01234567", dir / "movie.swf", dir / "out"},
        {"--key", kKey, "--exe", dir / "x", dir / "movie.swf", dir / "out"},
        {dir / "movie.swf", dir / "out"},
        {"--key", kKey, dir / "missing", dir / "out"},
    };
    for (const auto& args : refused) {
        const ToolRun run = RunTool(tools::RunCipher, args);
        // Every refusal exits with 2, writes a message and creates no output file; args[1] labels
        // the failing case.
        EXPECT_EQ(run.code, 2) << args[1];
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(config::FileExists(dir / "out"));
    }
    EXPECT_NE(RunTool(tools::RunCipher, refused[0]).err.find("exactly 16 bytes"),
              std::string::npos);
}

TEST(IndexTool, OutputIsReadBackByTheResourceIndexAndTheLoadingStages) {
    TempDir dir;
    std::filesystem::create_directories(dir / "content/ui/icons");
    WriteFile(dir / "content/GameFrame.dat", std::string("movie bytes"));
    WriteFile(dir / "content/ui/icons/a.png", std::string("not listed: size"));
    WriteFile(dir / "content/ui/text.txt", std::string("listed: crc"));
    WriteFile(dir / "content/empty.txt", std::string());
    const ToolRun run = RunTool(tools::RunIndex, {"--content", dir / "content"});
    ASSERT_EQ(run.code, 0) << run.err;

    const auto dict = ReadFile(dir / "content/hashdict.txt");
    fileserver::HashIndex index;
    // The parser must consume the whole file, so the return value equals its size.
    EXPECT_EQ(fileserver::ParseHashDict(dict.data(), dict.size(), index), dict.size());
    // Here the file under ui/icons is recorded by its size (its text is 16 bytes long), the other
    // files by CheckValue over the base name and content, and the empty file as 0. The tool's own
    // outputs are not listed.
    const fileserver::HashIndex expected = {
        {"GameFrame.dat", fileserver::CheckValue("GameFrame.dat", "movie bytes", 11, false)},
        {"empty.txt", 0},
        {"ui/icons/a.png", 16},
        {"ui/text.txt", fileserver::CheckValue("text.txt", "listed: crc", 11, false)},
    };
    EXPECT_EQ(index, expected);

    // The loaded dictionary must answer a lookup for a nested path; it is freed afterwards so it
    // does not carry over into later tests.
    ASSERT_TRUE(fileserver::LoadHashDict(dir / "content/hashdict.txt"));
    EXPECT_EQ(fileserver::HashDictLookup("ui/text.txt"), expected.at("ui/text.txt"));
    fileserver::FreeHashDict();

    // The zip holds the same bytes as hashdict.txt, under the entry name hashdict.txt.
    const auto zip = ReadFile(dir / "content/hashdict.zip");
    std::vector<uint8_t> unzipped;
    EXPECT_EQ(loading::ExtractHashDict(zip.data(), zip.size(), "hashdict.txt", unzipped),
              loading::DictZipResult::kOk);
    EXPECT_EQ(unzipped, dict);

    // hashkey.txt carries the movie's check value and a check of the dictionary, computed by
    // CheckValue from the hashdict.txt path with no in-memory data.
    const auto text = ReadFile(dir / "content/hashkey.txt");
    loading::Checksums checks;
    ASSERT_TRUE(loading::ParseChecksumText(text.data(), text.size(), checks));
    EXPECT_EQ(checks.movie, expected.at("GameFrame.dat"));
    EXPECT_EQ(checks.dict, fileserver::CheckValue(dir / "content/hashdict.txt", nullptr, 0, false));

    // A second run indexes the same files, not its own outputs.
    ASSERT_EQ(RunTool(tools::RunIndex, {"--content", dir / "content"}).code, 0);
    // Identical bytes show that the first run's hashdict.txt, hashdict.zip and hashkey.txt were
    // not indexed as content.
    EXPECT_EQ(ReadFile(dir / "content/hashdict.txt"), dict);
}

TEST(IndexTool, UsesThePackagesNamesAndSuffixes) {
    TempDir dir;
    // The package renames all three outputs and the movie, and sets the suffix that CheckValue
    // receives for the dictionary.
    const std::string exe = PackedExecutable(
        dir,
        "hashkey=keys.txt\nhashdicttxt=dict.bin\nhashdictzip=dict.zip\nswf=game.swf\n"
        "suffix=bin\n");
    std::filesystem::create_directories(dir / "content");
    WriteFile(dir / "content/game.swf", std::string("swf, not listed"));
    ASSERT_EQ(RunTool(tools::RunIndex, {"--content", dir / "content", "--exe", exe}).code, 0);
    for (const char* name : {"keys.txt", "dict.bin", "dict.zip"}) {
        EXPECT_TRUE(config::FileExists(dir / ("content/" + std::string(name)))) << name;
    }
    const auto dict = ReadFile(dir / "content/dict.bin");
    // The leading 15 equals the byte length of game.swf's text; the second field is the
    // dictionary's check value computed with the bin suffix.
    EXPECT_EQ(ReadFile(dir / "content/keys.txt"),
              Bytes("15 " +
                    std::to_string(fileserver::CheckValue("dict.bin", dict.data(), dict.size(),
                                                          false, "bin")) +
                    "\n"));
}

TEST(IndexTool, RefusesNamesTheDictionaryCannotHold) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string named;
    } cases[] = {
        {"name of 128 bytes",
         {"GameFrame.dat", "d/" + std::string(126, 'n')},
         std::string(126, 'n')},
        {"duplicate after normalisation", {"GameFrame.dat", "a/b.png", "a\\b.png"}, "a/b.png"},
        {"movie missing", {"other.dat"}, "GameFrame.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& name : c.files) {
            // Nested names need their directories created before they can be written.
            std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
            WriteFile(dir / name, std::string("x"));
        }
        const ToolRun run = RunTool(tools::RunIndex, {"--content", dir.path()});
        // Each refusal exits with 2, names the offending entry in the message and writes no
        // hashkey.txt.
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_FALSE(config::FileExists(dir / "hashkey.txt"));
    }
}

TEST(ServeTool, ServesTheDeploymentAndInjectsFaults) {
    TempDir root;
    std::filesystem::create_directories(root / "cdn");
    std::filesystem::create_directories(root / "login");
    WriteFile(root / "cdn/hashkey.txt", std::string("1 2\n"));
    WriteFile(root / "login/index.html", std::string("<html>login</html>"));
    std::ostringstream log;
    tools::DevServerOptions options;
    options.root = root.path();
    options.flashVars = "a=1&b=<2>";
    // The fault format is path:count:status, so the first two requests for hashkey.txt get 503.
    ASSERT_TRUE(tools::ParseFailOption("/cdn/hashkey.txt:2:503", options.faults));
    ASSERT_TRUE(tools::ParseDelayOption("/notify:1", options.faults));
    // Refused: no status, no leading slash, a count that is not a number, and status 99.
    for (const char* bad : {"/x:1", "x:1:500", "/x:a:500", "/x:1:99"}) {
        EXPECT_FALSE(tools::ParseFailOption(bad, options.faults)) << bad;
    }
    tools::DevServer server(options, &log);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    httplib::Client client("127.0.0.1", server.Port());
    // The start answer must be a document that ParseStartParams accepts. It carries the flashVars
    // unchanged and cdn and notify URLs that point back at this server.
    const auto start = client.Get("/start?connectPort=9800&clientversionz=2");
    ASSERT_TRUE(start);
    loading::StartParams params;
    ASSERT_EQ(loading::ParseStartParams(reinterpret_cast<const uint8_t*>(start->body.data()),
                                        start->body.size(), params),
              loading::StartParamsResult::kOk);
    EXPECT_EQ(params.flashVars, "a=1&b=<2>");
    EXPECT_EQ(params.cdnUrl, server.Url("/cdn/"));
    EXPECT_EQ(params.asynUrl, server.Url("/notify"));
    // The query string does not stop the fault path from matching: two 503 answers, then a normal
    // 200.
    for (int expected : {503, 503, 200})
        EXPECT_EQ(client.Get("/cdn/hashkey.txt?-5")->status, expected);
    EXPECT_EQ(client.Get("/cdn/hashkey.txt")->body, "1 2\n");
    EXPECT_EQ(client.Get("/login/index.html")->body, "<html>login</html>");
    EXPECT_EQ(client.Get("/notify")->status, 200);
    // A path with no file under the root gets 404.
    EXPECT_EQ(client.Get("/update/none")->status, 404);
    server.Stop();

    std::vector<std::string> lines;
    std::istringstream text(log.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // One log line per request: one start, four hashkey.txt, one login, one notify and one update.
    ASSERT_EQ(lines.size(), 8u);
    // The server's threads log after answering, so lines of back-to-back requests may
    // come in either order: count them instead.
    int failed = 0, answered = 0;
    for (const auto& line : lines) {
        failed += line.rfind("GET /cdn/hashkey.txt?-5 503 ", 0) == 0;
        // rfind(…, 0) == 0 is a prefix test; "200 4" is the status followed by the 4-byte body "1
        // 2\n".
        answered += line.rfind("GET /cdn/hashkey.txt?-5 200 4", 0) == 0;
    }
    EXPECT_EQ(failed, 2) << log.str();
    EXPECT_EQ(answered, 1) << log.str();

    // Both command lines are refused with exit code 2.
    EXPECT_EQ(RunTool(tools::RunServe, {"--root", root.path(), "--fail", "/x"}).code, 2);
    EXPECT_EQ(RunTool(tools::RunServe, {"--port", "1"}).code, 2);
}

class LoadToolTest : public ::testing::Test {
protected:
    // Builds a site with the movie and one resource and indexes it, so the loader finds the
    // dictionary and checksum files the index tool writes; the executable packs the default
    // settings.
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "site/cdn");
        WriteFile(dir_ / "site/cdn/GameFrame.dat", std::string("the movie"));
        WriteFile(dir_ / "site/cdn/a.txt", std::string("a resource"));
        ASSERT_EQ(RunTool(tools::RunIndex, {"--content", dir_ / "site/cdn"}).code, 0);
        exe_ = PackedExecutable(dir_, "");
    }
    testsupport::CommandResult Load(const std::string& startUrl) {
        // Runs the built launcher as a separate process; timeout ends a loader that hangs instead
        // of blocking the test, and --dir is where loaded files land.
        return testsupport::RunCommand(
            "timeout 60 " + testsupport::ShellQuote(testsupport::BuiltProgram("launcher-tool")) +
            " load --exe " + testsupport::ShellQuote(exe_) + " --start-url " +
            testsupport::ShellQuote(startUrl) + " --dir " + testsupport::ShellQuote(dir_ / "res") +
            " --timer-ms 20");
    }
    TempDir dir_;
    std::string exe_;
};

TEST_F(LoadToolTest, LoadsFromServeThroughFailuresAndReportsTheHandOver) {
    tools::DevServerOptions options;
    options.root = dir_ / "site";
    // The first two /start requests fail with 503, so the loader has to retry stage 1 twice before
    // it gets the start document.
    options.faults["/start"] = {2, 503, 0};
    tools::DevServer server(options, nullptr);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    const auto result = Load(server.Url("/start"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::istringstream text(result.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // One retry line per failed /start, and the progress bar reaches 1000 exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tip: retrying stage 1"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "bar: 1000"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ready"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cdn: " + server.Url("/cdn/")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "flashVars: user=developer"), lines.end());
    EXPECT_NE(result.out.find("\nport: "), std::string::npos);
    // Files the loader stored under res must match what the site served.
    EXPECT_EQ(ReadFile(dir_ / "res/GameFrame.dat"), Bytes("the movie"));
    EXPECT_EQ(ReadFile(dir_ / "res/hashdict.txt"), ReadFile(dir_ / "site/cdn/hashdict.txt"));
}

TEST_F(LoadToolTest, ExitsWithTheSequencesMessageWhenItStops) {
    testsupport::HttpTestServer server;
    // A start document built with an empty last field; the loader must stop, exit with 1 and print
    // the sequence's message.
    server.SetAnswer("/start", {200, StartDocument("f", server.Url("/cdn/"), ""), {}});
    const auto result = Load(server.Url("/start"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("load: stopped: xml param error"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace loadingtest

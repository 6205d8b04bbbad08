// The loading sequence against a real HTTP server, client and resource service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "config/files.h"
#include "fileserver/check_value.h"
#include "fileserver/facade.h"
#include "fileserver/hash_dictionary.h"
#include "http/curl_http_client.h"
#include "loading/checksum_text.h"
#include "loading/loading_messages.h"
#include "tests/loading/loading_fixture.h"
#include "tools/dev_server.h"
#include "tools/zip_writer.h"

namespace loadingtest {
namespace {

using loading::LoadingState;
using testsupport::ReadFile;

// What followed `event` in the recorded events (empty when it never occurs).
std::string EventAfter(const std::vector<std::string>& events, const std::string& event) {
    // Looks only at the first occurrence of `event`, and also returns "" when that event is the
    // last one recorded.
    const auto found = std::find(events.begin(), events.end(), event);
    return found != events.end() && found + 1 != events.end() ? *(found + 1) : std::string();
}

// The name becomes the suffix of each instantiated test's name.
struct PumpCase {
    const char* name;
    loading::PumpSettings pump;
};

class FullRunTest : public LoadingTest, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(FullRunTest, DownloadsBothFilesAndHandsOverToTheService) {
    ASSERT_EQ(Run(server_.Url("/start"), GetParam().pump), LoadingState::kHandedOver)
        << sequence_->StopReason();

    for (const char* name : {"hashdict.txt", "GameFrame.dat"}) {
        EXPECT_EQ(ReadFile(resources_ / name), ReadFile(CdnFile(name))) << name;
    }
    EXPECT_TRUE(app_->EnterGame());
    // The &amp; from the start document has been decoded.
    EXPECT_EQ(app_->GetFlashVars(), "user=7&zone=2");
    // SetUp gave "/cdn" without a slash, so the hand-over is expected to add the trailing slash.
    EXPECT_EQ(app_->GetCdnAddress(), server_.Url("/cdn/"));
    EXPECT_EQ(sequence_->Progress().Pos(), 1000);
    EXPECT_EQ(view_.tips.front(), "connecting");
    EXPECT_TRUE(box_.Messages().empty());

    // The start URL carries the port the service bound; the content requests a breaker.
    const int port = sequence_->ServicePort();
    // Starting the service again is expected to report the port it already bound, not bind a new
    // one.
    EXPECT_EQ(fileserver::FileSrvStart(0), port);
    EXPECT_EQ(Targets("/start"),
              std::vector<std::string>{"/start?connectPort=" + std::to_string(port) +
                                       "&clientversionz=2"});
    // Each content file is requested exactly once, with a query. The breaker must be "?" followed
    // by an integer that prints back identically, so "?-5" passes and "?05" does not.
    for (const char* path : {"/cdn/hashkey.txt", "/cdn/hashdict.zip", "/cdn/GameFrame.dat"}) {
        const auto targets = Targets(path);
        ASSERT_EQ(targets.size(), 1u) << path;
        const std::string breaker = targets[0].substr(std::string(path).size());
        EXPECT_EQ(breaker, "?" + std::to_string(std::stoll(breaker.substr(1)))) << path;
    }
    // Waits for five requests in all: /start, the three content files and /notify. Only then is
    // the /notify count checked.
    EXPECT_TRUE(server_.WaitForRequests(5));
    EXPECT_EQ(server_.RequestCount("/notify"), 1);

    // The service has the dictionary that was just written.
    EXPECT_EQ(fileserver::HashDictLookup("pics/a.png"),
              fileserver::CheckValue("a.png", "png bytes", 9, false));

    // Answers after the hand-over change nothing.
    const size_t tips = view_.tips.size();
    // Feeds a late failed answer straight to the sequence. No tip and no new /start request may
    // follow a hand-over.
    sequence_->OnResponse(1, false, nullptr, 0, server_.Url("/start"));
    EXPECT_EQ(view_.tips.size(), tips);
    EXPECT_EQ(server_.RequestCount("/start"), 1);
    // The timer interval is an hour, so zero ticks shows the run was driven by answers alone.
    if (GetParam().pump.wakeOnResponse) {
        EXPECT_EQ(loop_->TimerTicks(), 0);
    }
}

// One pump wakes on answers and has a timer that cannot fire within the 20 s guard; the other pump
// runs on a 5 ms timer alone.
INSTANTIATE_TEST_SUITE_P(
    Pumps, FullRunTest,
    ::testing::Values(PumpCase{"WakeUpAlone", {std::chrono::hours(1), true}},
                      PumpCase{"TimerAlone", {std::chrono::milliseconds(5), false}}),
    [](const ::testing::TestParamInfo<PumpCase>& info) { return info.param.name; });

TEST_F(LoadingTest, CurrentFilesAreKeptWhetherChecksumsAreWrittenUnsignedOrSigned) {
    // A movie whose check value and dictionary check value both have the top bit set.
    loading::Checksums checks;
    std::vector<uint8_t> movie = testsupport::Bytes("movie 0");
    // Varies the last byte until both check values exceed 2147483647, so that their signed 32-bit
    // forms are negative. At most 256 tries are made, and the ASSERTs below catch the case where
    // none fits.
    for (int attempt = 0; attempt < 256; ++attempt) {
        movie.back() = static_cast<uint8_t>(attempt);
        MakeContent(movie);
        const auto text = ReadFile(CdnFile("hashkey.txt"));
        ASSERT_TRUE(loading::ParseChecksumText(text.data(), text.size(), checks));
        if (checks.movie > 2147483647u && checks.dict > 2147483647u) break;
    }
    ASSERT_GT(checks.movie, 2147483647u);
    ASSERT_GT(checks.dict, 2147483647u);
    // Makes the resource folder already current, so both forms of hashkey.txt must lead to no
    // downloads.
    CopyContentToResources();

    for (bool writtenSigned : {false, true}) {
        SCOPED_TRACE(writtenSigned ? "signed" : "unsigned");
        // The unsigned form uses two spaces and a CRLF; the signed form casts each value to
        // int32_t, which gives negative text.
        const auto text = writtenSigned ? std::to_string(static_cast<int32_t>(checks.movie)) + " " +
                                              std::to_string(static_cast<int32_t>(checks.dict))
                                        : std::to_string(checks.movie) + "  " +
                                              std::to_string(checks.dict) + "\r\n";
        testsupport::WriteFile(CdnFile("hashkey.txt"), text);
        // Needed because this is a second Run in the same test.
        ResetRun();
        ASSERT_EQ(Run(server_.Url("/start")), LoadingState::kHandedOver) << sequence_->StopReason();
        EXPECT_EQ(server_.RequestCount("/cdn/hashdict.zip"), 0);
        EXPECT_EQ(server_.RequestCount("/cdn/GameFrame.dat"), 0);
        EXPECT_EQ(sequence_->Progress().Pos(), 1000);
        // Skipped stages still show their "done" tips, and the run ends on stage 4's.
        EXPECT_NE(std::find(view_.tips.begin(), view_.tips.end(), "stage 3 done"),
                  view_.tips.end());
        EXPECT_EQ(view_.tips.back(), "stage 4 done");
    }
}

TEST_F(LoadingTest, EveryStageIsRetriedWithTheSameUrlAndItsBarPosition) {
    std::ostringstream log;
    tools::DevServerOptions options;
    options.root = site_.path();
    // /start fails three times with 503; each content file fails once and is answered on its
    // second request.
    options.faults["/start"].failFirst = 3;
    options.faults["/start"].failStatus = 503;
    for (const char* path : {"/cdn/hashkey.txt", "/cdn/hashdict.zip", "/cdn/GameFrame.dat"}) {
        options.faults[path].failFirst = 1;
    }
    tools::DevServer dev(options, &log);
    std::string error;
    ASSERT_TRUE(dev.Start(error)) << error;

    ASSERT_EQ(Run(dev.Url("/start"), {std::chrono::milliseconds(5), true}),
              LoadingState::kHandedOver)
        << sequence_->StopReason();
    // The client's kept-alive connections would hold the server's stop.
    http::CCurlHttpClient::Shutdown();
    dev.Stop();

    // Stage 1 failed three times: T3 with the URL, then T4 with 1, bar back to 250.
    const std::string startUrl = sequence_->StartUrl();
    EXPECT_EQ(std::count(view_.tips.begin(), view_.tips.end(), "failed:" + startUrl), 3);
    EXPECT_EQ(std::count(view_.tips.begin(), view_.tips.end(), "retrying stage 1"), 3);
    // The first nine events cover the opening tip and two failed tries of stage 1, each followed
    // by its retry tip and bar position.
    const std::vector<std::string> firstEvents(view_.events.begin(), view_.events.begin() + 9);
    EXPECT_EQ(firstEvents, (std::vector<std::string>{
                               "tip:connecting", "bar:0", "tip:failed:" + startUrl, "bar:250",
                               "tip:retrying stage 1", "bar:250", "tip:failed:" + startUrl,
                               "bar:500", "tip:retrying stage 1"}));
    // The event after each retry tip is the bar position the stage restarts from: 500 for stages 2
    // and 3, and 750 for stage 4.
    EXPECT_EQ(EventAfter(view_.events, "tip:retrying stage 2"), "bar:500");
    EXPECT_EQ(EventAfter(view_.events, "tip:retrying stage 3"), "bar:500");
    EXPECT_EQ(EventAfter(view_.events, "tip:retrying stage 4"), "bar:750");
    // Stages 3 and 4 run side by side, so where the bar ends after their retries
    // depends on which answer comes last; the runs without failures check 1000.

    // The same start URL was asked a fourth time and then answered.
    const std::string target = startUrl.substr(dev.Url("").size());
    std::vector<std::string> startLines;
    std::istringstream lines(log.str());
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a starts-with test.
        if (line.rfind("GET /start", 0) == 0) startLines.push_back(line);
    }
    ASSERT_EQ(startLines.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // All four log lines must show the same target: the first three answered 503 and the
        // fourth 200.
        EXPECT_EQ(startLines[i].rfind("GET " + target + (i < 3 ? " 503 " : " 200 "), 0), 0u)
            << startLines[i];
    }
}

TEST_F(LoadingTest, StartUrlCarriesTheNextFreePortAndKeepsItsQuery) {
    // A listening socket on a kernel-chosen loopback port keeps that port taken while the service
    // starts.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int takenPort = ntohs(address.sin_port);

    // Parses a separate configuration and copies only connectPort into the fixture's
    // configuration.
    config::LauncherConfig config;
    ReadConfig(config, DeploymentIni(takenPort));
    config_.connectPort = config.connectPort;
    ASSERT_EQ(Run(server_.Url("/start?user=1")), LoadingState::kHandedOver);
    ::close(taken);

    // The service must have bound a later port, within kPortRange of the taken one, and the
    // existing query on the start URL is kept ahead of the added parameters.
    const int port = sequence_->ServicePort();
    EXPECT_GT(port, takenPort);
    EXPECT_LT(port, takenPort + fileserver::kPortRange);
    EXPECT_EQ(Targets("/start"),
              std::vector<std::string>{"/start?user=1&connectPort=" + std::to_string(port) +
                                       "&clientversionz=2"});
}

// Returns a one-item archive as a string, ready to use as an answer body.
std::string ZipOf(const std::string& name, const std::string& content) {
    std::vector<uint8_t> archive;
    tools::BuildZip({{name, testsupport::Bytes(content)}}, archive);
    return std::string(archive.begin(), archive.end());
}

TEST_F(LoadingTest, StopsWhenAnAnswerCannotBeUsed) {
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        std::string message;  // shown; empty for a stop without a message
    };
    // In each case one answer is replaced by an unusable body. An empty message means the run
    // stops without showing a message box.
    const std::vector<Case> cases = {
        {"asynUrl empty", "/start", StartDocument("v=1", server_.Url("/cdn/"), ""),
         loading::kXmlParamError},
        {"checksum text without a space", "/cdn/hashkey.txt", "12345", ""},
        {"dictionary item missing", "/cdn/hashdict.zip", ZipOf("other.txt", "x"),
         loading::kHashDictNotFound},
        {"dictionary not an archive", "/cdn/hashdict.zip", "PK not really",
         loading::kHashDictOpenZipFail},
    };
    const testsupport::HttpAnswer start{
        200, StartDocument("v=1", server_.Url("/cdn/"), server_.Url("/notify")), {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRun();
        server_.SetAnswer("/start", start);
        // hashkey.txt and hashdict.zip are served as fixed answers copied from the real content.
        // Setting c.path afterwards overrides the one answer the case breaks.
        for (const char* name : {"hashkey.txt", "hashdict.zip"}) {
            const auto content = ReadFile(CdnFile(name));
            server_.SetAnswer("/cdn/" + std::string(name),
                              {200, std::string(content.begin(), content.end()), {}});
        }
        server_.SetAnswer(c.path, {200, c.body, {}});
        EXPECT_EQ(Run(server_.Url("/start")), LoadingState::kStopped);
        EXPECT_FALSE(app_->EnterGame());
        if (c.message.empty()) {
            EXPECT_TRUE(box_.Messages().empty());
            // A silent stop must still name the path of the failing answer in its reason.
            EXPECT_NE(sequence_->StopReason().find(c.path), std::string::npos);
        } else {
            ASSERT_EQ(box_.Messages().size(), 1u);
            EXPECT_EQ(box_.Messages()[0].text, c.message);
            EXPECT_EQ(box_.Messages()[0].caption, "Launcher");
        }
        // None of these stops may leave a dictionary in the resource folder.
        EXPECT_FALSE(config::FileExists(resources_ / "hashdict.txt"));
    }
}

TEST_F(LoadingTest, ADownloadThatCannotBeWrittenStopsWithTheFileAndTheReason) {
    // This folder does not exist, so the first write of a download fails.
    resourceDir_ = resources_ / "missing";
    EXPECT_EQ(Run(server_.Url("/start")), LoadingState::kStopped);
    EXPECT_FALSE(app_->EnterGame());
    ASSERT_FALSE(box_.Messages().empty());
    const std::string& text = box_.Messages()[0].text;
    // The message must start with "cannot write <dir>/" and include the system's text for a
    // missing path, and the stop reason must be the same text.
    EXPECT_EQ(text.rfind("cannot write " + resourceDir_ + "/", 0), 0u) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(sequence_->StopReason(), text);
}

}  // namespace
}  // namespace loadingtest

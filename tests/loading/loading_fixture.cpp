/*
 * Supplies the helpers and fixture steps the loading-sequence tests share. SetUp installs the
 * recording message box, reads the deployment configuration, starts the shared curl client, serves
 * the site folder with fixed /start and /notify answers, and builds the indexed content. TearDown
 * shuts down the file service and then the client. Each Run builds a new app, loop and sequence. A
 * second Run in the same test needs ResetRun first, so that answers still pending from the first
 * run go away with the old client.
 */
#include "tests/loading/loading_fixture.h"

#include <filesystem>
#include <sstream>

#include "fileserver/facade.h"
#include "http/curl_http_client.h"
#include "tools/commands.h"

namespace loadingtest {

// extraGlobal is placed at the end of [global], before [link1], so it must end with its own
// newline. tipmsg2 and tipmsg4 carry %d for the stage number.
std::string DeploymentIni(int connectPort, const std::string& extraGlobal) {
    return "[global]\nlinkCount=1\nconnectPort=" + std::to_string(connectPort) +
           "\ntipmsg1=connecting\ntipmsg2=stage %d done\ntipmsg3=failed: \n"
           "tipmsg4=retrying stage %d\n" +
           extraGlobal + "[link1]\nurl=http://127.0.0.1/\ntype=1\n";
}

// These ASSERTs only end this helper; a caller keeps running after a parse failure.
void ReadConfig(config::LauncherConfig& config, const std::string& ini) {
    ASSERT_TRUE(config.ParseIni(reinterpret_cast<const uint8_t*>(ini.data()), ini.size()));
    ASSERT_TRUE(config.ReadSettings());
}

std::string StartDocument(const std::string& flashVars, const std::string& cdnUrl,
                          const std::string& asynUrl) {
    // Values are pasted in as they are, so callers must escape XML themselves; SetUp, for example,
    // passes & as &amp;.
    return "<?xml version=\"1.0\"?><root><flashVars>" + flashVars + "</flashVars><cdnUrl>" +
           cdnUrl + "</cdnUrl><asynUrl>" + asynUrl + "</asynUrl></root>";
}

void LoadingTest::SetUp() {
    scopedBox_ = std::make_unique<platform::ScopedMessageBox>(&box_);
    ReadConfig(config_, DeploymentIni());
    // By default the sequence writes into resources_. A test may point resourceDir_ elsewhere
    // before it calls Run.
    resourceDir_ = resources_.path();
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->Start());
    server_.ServeFolder(site_.path());
    // The start document points cdnUrl and asynUrl back at this same server, so a whole run stays
    // on 127.0.0.1.
    server_.SetAnswer(
        "/start",
        {200, StartDocument("user=7&amp;zone=2", server_.Url("/cdn"), server_.Url("/notify")), {}});
    server_.SetAnswer("/notify", {200, "ok", {}});
    MakeContent(testsupport::Bytes("a movie of some length"));
}

void LoadingTest::TearDown() {
    fileserver::FileSrvShutdown();
    http::CCurlHttpClient::Shutdown();
    scopedBox_.reset();
}

void LoadingTest::MakeContent(const std::vector<uint8_t>& movie) {
    std::filesystem::create_directories(site_ / "cdn/pics");
    std::ostringstream out, err;
    testsupport::WriteFile(CdnFile("GameFrame.dat"), movie);
    testsupport::WriteFile(CdnFile("pics/a.png"), std::string("png bytes"));
    testsupport::WriteFile(CdnFile("ui.txt"), std::string("text bytes"));
    // RunIndex writes the index files into site/cdn next to the content. The tests later read
    // hashdict.txt, hashdict.zip and hashkey.txt from there.
    ASSERT_EQ(tools::RunIndex({"--content", site_ / "cdn"}, out, err), 0) << err.str();
}

void LoadingTest::CopyContentToResources() {
    for (const char* name : {"hashdict.txt", "GameFrame.dat"}) {
        testsupport::WriteFile(resources_ / name, testsupport::ReadFile(CdnFile(name)));
    }
}

std::vector<std::string> LoadingTest::Targets(const std::string& path) const {
    std::vector<std::string> targets;
    for (const testsupport::RecordedRequest& request : server_.Requests()) {
        if (request.path != path) continue;
        // In a request line such as "GET /start?a=1 HTTP/1.1", the text between the first and last
        // space is "/start?a=1".
        const size_t from = request.requestLine.find(' ') + 1;
        targets.push_back(request.requestLine.substr(from, request.requestLine.rfind(' ') - from));
    }
    return targets;
}

void LoadingTest::ResetRun() {
    // Answers still pending belong to the previous run's objects: drop them with the client.
    fileserver::FileSrvShutdown();
    http::CCurlHttpClient::Shutdown();
    // After Shutdown, Instance is expected to give a client that has to be started again.
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->Start());
    // A fresh view and an emptied box make the recorded events and messages cover only the next
    // run.
    view_ = RecordingView();
    box_.Clear();
}

loading::LoadingState LoadingTest::Run(const std::string& startUrl, loading::PumpSettings pump) {
    // The app is given the sequence as its receiver before the start URL is set and the loop runs.
    // The run stops after 20 s even if it has not ended.
    app_ = std::make_unique<loading::CHeadlessApp>(config_, resourceDir_);
    loop_ = std::make_unique<loading::CHeadlessLoadingLoop>(pump, &view_);
    sequence_ = std::make_unique<loading::CLoadingSequence>(*app_, *loop_);
    app_->SetLoadingReceiver(sequence_.get());
    sequence_->SetStartUrl(startUrl);
    return loop_->Run(*sequence_, std::chrono::seconds(20));
}

}  // namespace loadingtest

// A content site, a resource folder and a configuration for running the loading
// sequence against a real HTTP server on 127.0.0.1, with the real HTTP client and
// resource service. Test thread only; TearDown shuts the service and the client down.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/launcher_config.h"
#include "loading/headless_app.h"
#include "loading/headless_loop.h"
#include "loading/loading_sequence.h"
#include "platform/message_box.h"
#include "tests/support/fixtures.h"
#include "tests/support/http_test_server.h"

namespace loadingtest {

// cg.txt of the deployment the tests load: tips T1..T4 easy to tell apart.
std::string DeploymentIni(int connectPort = 0, const std::string& extraGlobal = std::string());

// Fills `config` from `ini` the way start-up does (settings only, no package).
void ReadConfig(config::LauncherConfig& config, const std::string& ini);

// "<root>..." with the three values (an empty value gives an empty element).
std::string StartDocument(const std::string& flashVars, const std::string& cdnUrl,
                          const std::string& asynUrl);

// Records what the window would show, in order: "tip:TEXT" and "bar:POSITION".
class RecordingView : public loading::ILoadingView {
public:
    std::vector<std::string> events;
    std::vector<std::string> tips;
    void OnTipChanged(const std::string& text) override {
        tips.push_back(text);
        events.push_back("tip:" + text);
    }
    void OnProgressChanged(const loading::ProgressModel& bar) override {
        events.push_back("bar:" + std::to_string(bar.Pos()));
    }
};

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the game movie and two resources to site/cdn and indexes the folder.
    void MakeContent(const std::vector<uint8_t>& movie);
    // Copies the content's dictionary and movie into the resource folder.
    void CopyContentToResources();
    std::string CdnFile(const std::string& name) const { return site_ / ("cdn/" + name); }
    // Request targets (path and query) the server received for `path`, in order.
    std::vector<std::string> Targets(const std::string& path) const;
    // Ends the previous run's service so that the next run starts afresh.
    void ResetRun();

    // Runs a sequence from `startUrl` to its end (or a 20 s guard).
    loading::LoadingState Run(const std::string& startUrl,
                              loading::PumpSettings pump = {std::chrono::hours(1), true});

    testsupport::TempDir site_;       // site_/cdn is the content folder
    testsupport::TempDir resources_;  // the resource directory
    std::string resourceDir_;         // where the sequence writes (resources_ by default)
    testsupport::HttpTestServer server_;
    config::LauncherConfig config_;
    platform::RecordingMessageBox box_;
    std::unique_ptr<platform::ScopedMessageBox> scopedBox_;
    RecordingView view_;
    std::unique_ptr<loading::CHeadlessApp> app_;
    std::unique_ptr<loading::CHeadlessLoadingLoop> loop_;
    std::unique_ptr<loading::CLoadingSequence> sequence_;
};

}  // namespace loadingtest

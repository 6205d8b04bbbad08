// The self-update against a real HTTP server on 127.0.0.1 and the real HTTP
// client: version check, signature, download, verification and the swap.
#include "update/self_update.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_services.h"
#include "app/request_kinds.h"
#include "http/curl_http_client.h"
#include "orvex/log.h"
#include "tests/support/fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/update/swap_runner.h"
#include "update/build_update_key.h"
#include "update/update_script.h"
#include "update/update_signature.h"

namespace {

using testsupport::TempDir;
using update::SelfUpdater;

// The application as the self-update sees it; requests go through the real client.
class FakeApp : public http::CCObject, public app::IAppServices {
public:
    config::LauncherConfig config;
    std::string resourceDir;
    SelfUpdater* updater = nullptr;
    bool runUpdateOnExit = false;

    const config::LauncherConfig& Config() const override { return config; }
    void SendRequest(int kind, const std::string& url) override {
        auto* request = new http::CCurlHttpRequest;
        request->SetUrl(url);
        request->SetMethod(http::kHttpGet);
        request->SetSaveToFile(false);
        request->SetUserData("", kind, 0, 0, 0);
        request->SetCallback(this, &FakeApp::OnAnswer);
        ASSERT_EQ(http::CCurlHttpClient::Instance()->AddRequest(request), 0);
    }
    void OnAnswer(http::CCurlHttpResponse* response) {
        size_t length = 0;
        const uint8_t* body = response->GetBody(length);
        updater->OnResponse(response->GetRequest()->userValue, response->IsSuccess(), body, length);
    }
    void SetCdnAddress(const std::string&) override {}
    std::string GetCdnAddress() const override { return {}; }
    void SetFlashVars(const std::string&) override {}
    std::string GetFlashVars() const override { return {}; }
    std::string GetResourceDir() const override { return resourceDir; }
    void SetEnterGame() override {}
    void SetRunUpdateOnExit() override { runUpdateOnExit = true; }
};

// What the update logs, so that a test can check it says why.
std::string loggedText;
int CollectLog(int, const char* text, int length) {
    loggedText.append(text, static_cast<size_t>(length)).append("\n");
    return 0;
}

std::string PublicKeyText(const std::vector<uint8_t>& key) {
    return update::EncodeBase64(key.data(), key.size());
}

class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        loggedText.clear();
        previousHook_ = orvex::SetLogHook(CollectLog);
        setenv("HOME", root_.path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(update::GenerateKeyPair(pem_, publicKey_, error)) << error;
        app_.resourceDir = root_ / "res/";
        std::filesystem::create_directories(app_.resourceDir);
        app_.config.server = "127.0.0.1";
        app_.config.port = server_.Port();
        app_.config.version = "1.32";
        app_.config.versionUrl = "/version.txt";
        app_.config.exeUrl = "/files/game";
        app_.config.updateKey = PublicKeyText(publicKey_);
        exePath_ = root_ / "app/game";
        testsupport::WriteFile(exePath_, updatetest::ProgramWritingMarker(marker(), "old"));
        chmod(exePath_.c_str(), 0755);
        newProgram_ = updatetest::ProgramWritingMarker(marker(), "new");
        Publish("1.33", newProgram_, Sign(newProgram_));
        ASSERT_TRUE(http::CCurlHttpClient::Instance()->Start());
    }
    void TearDown() override {
        http::CCurlHttpClient::Shutdown();
        orvex::SetLogHook(previousHook_);
    }

    std::string marker() const { return root_ / "started"; }

    std::string Sign(const std::string& bytes) {
        std::vector<uint8_t> sig, pub;
        std::string error;
        EXPECT_TRUE(update::SignBytes(pem_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size(), sig, pub, error));
        return std::string(sig.begin(), sig.end());
    }
    void Publish(const std::string& version, const std::string& exe, const std::string& sig) {
        server_.SetAnswer("/version.txt", {200, version, {}});
        server_.SetAnswer("/files/game", {200, exe, {}});
        server_.SetAnswer("/files/game.sig", {sig.empty() ? 404 : 200, sig, {}});
    }

    // Runs the update until it is armed or has given up.
    SelfUpdater::State Run(SelfUpdater& updater) {
        app_.updater = &updater;
        updater.SetExecutablePath(exePath_);
        updater.SetQuitHandler([this] { ++quits_; });
        updater.Start();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (updater.GetState() != SelfUpdater::State::kArmed &&
               updater.GetState() != SelfUpdater::State::kFinished &&
               std::chrono::steady_clock::now() < limit) {
            http::CCurlHttpClient::Instance()->DispatchResponses();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return updater.GetState();
    }

    std::vector<std::string> ResourceFiles() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(app_.resourceDir.c_str())) {
            while (const dirent* e = readdir(dir)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            }
            closedir(dir);
        }
        return names;
    }

    TempDir root_;
    testsupport::HttpTestServer server_;
    FakeApp app_;
    std::string pem_;
    std::vector<uint8_t> publicKey_;
    std::string exePath_, newProgram_;
    int quits_ = 0;
    orvex::LogHook previousHook_ = nullptr;
};

TEST_F(SelfUpdateTest, NewerSignedVersionIsVerifiedArmedAndSwappedIn) {
    SelfUpdater updater(app_, app_.config.server, app_.config.port, app_.config.versionUrl);
    updatetest::OldProcess old;
    updater.SetProcessId(old.pid());
    ASSERT_EQ(Run(updater), SelfUpdater::State::kArmed) << loggedText;
    EXPECT_TRUE(app_.runUpdateOnExit);
    EXPECT_EQ(quits_, 1);
    const std::string download = updater.DownloadFile();
    ASSERT_EQ(download.rfind(app_.resourceDir, 0), 0u);
    EXPECT_NE(download.find("game", app_.resourceDir.size()), std::string::npos);

    const pid_t script = updatetest::StartScript(app_.resourceDir + update::kUpdateScriptName);
    old.End();
    ASSERT_EQ(updatetest::WaitExit(script), 0);
    const auto installed = testsupport::ReadFile(exePath_);
    EXPECT_EQ(std::string(installed.begin(), installed.end()), newProgram_);
    EXPECT_EQ(access((root_ / "app/" + update::kBackupName).c_str(), F_OK), 0);
    ASSERT_TRUE(updatetest::WaitForFile(marker()));
    const auto started = testsupport::ReadFile(marker());
    EXPECT_EQ(std::string(started.begin(), started.end()), "new\n");
}

TEST_F(SelfUpdateTest, RefusedUpdatesChangeNothingAndLeaveNothingBehind) {
    const std::vector<uint8_t> otherKey = [] {
        std::string pem, error;
        std::vector<uint8_t> key;
        update::GenerateKeyPair(pem, key, error);
        return key;
    }();
    const struct {
        const char* what;
        std::string version, exe, sig, key;
        int executableRequests;
        const char* logged;  // why, as the log says it
    } cases[] = {
        {"older", "1.4", newProgram_, Sign(newProgram_), "", 0, "is current"},
        {"equal", "1.32\r\n", newProgram_, Sign(newProgram_), "", 0, "is current"},
        {"tampered", "1.33", newProgram_ + "#", Sign(newProgram_), "", 1, "does not match"},
        {"no signature", "1.33", newProgram_, "", "", 0, "no valid signature"},
        {"short signature", "1.33", newProgram_, "abc", "", 0, "no valid signature"},
        {"wrong key", "2.0", newProgram_, Sign(newProgram_), PublicKeyText(otherKey), 1,
         "does not match"},
        {"malformed key", "2.0", newProgram_, Sign(newProgram_), "not*base64", 0,
         "not the base64 of a 32-byte Ed25519 public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loggedText.clear();
        Publish(c.version, c.exe, c.sig);
        app_.config.updateKey = c.key.empty() ? PublicKeyText(publicKey_) : c.key;
        const int before = server_.RequestCount("/files/game");
        SelfUpdater updater(app_, app_.config.server, app_.config.port, app_.config.versionUrl);
        EXPECT_EQ(Run(updater), SelfUpdater::State::kFinished);
        EXPECT_EQ(server_.RequestCount("/files/game") - before, c.executableRequests);
        EXPECT_FALSE(app_.runUpdateOnExit);
        EXPECT_EQ(quits_, 0);
        EXPECT_TRUE(ResourceFiles().empty()) << ResourceFiles().front();
        EXPECT_NE(loggedText.find(c.logged), std::string::npos) << loggedText;
    }
}

TEST_F(SelfUpdateTest, NoTrustedKeyMeansNoDownload) {
    if (update::kBuildUpdateKey[0] != '\0') GTEST_SKIP() << "this build trusts a key of its own";
    app_.config.updateKey.clear();
    SelfUpdater updater(app_, app_.config.server, app_.config.port, app_.config.versionUrl);
    EXPECT_EQ(Run(updater), SelfUpdater::State::kFinished);
    EXPECT_EQ(server_.RequestCount("/files/game.sig") + server_.RequestCount("/files/game"), 0);
    EXPECT_TRUE(ResourceFiles().empty());
    EXPECT_NE(loggedText.find("no update key is set"), std::string::npos) << loggedText;
}

TEST_F(SelfUpdateTest, UnreachableOrEmptyServerEndsTheCheck) {
    for (const std::string& host : {std::string(""), std::string("127.0.0.1")}) {
        SelfUpdater updater(app_, host, 1, "/version.txt");
        EXPECT_EQ(Run(updater), SelfUpdater::State::kFinished) << host;
    }
    EXPECT_EQ(server_.RequestCount("/version.txt"), 0);
}

TEST_F(SelfUpdateTest, AnswersOutOfTurnAreIgnored) {
    SelfUpdater updater(app_, app_.config.server, app_.config.port, app_.config.versionUrl);
    const std::string body = newProgram_;
    updater.OnResponse(app::kRequestExecutable, true, reinterpret_cast<const uint8_t*>(body.data()),
                       body.size());
    EXPECT_EQ(updater.GetState(), SelfUpdater::State::kIdle);
    EXPECT_TRUE(ResourceFiles().empty());
}

}  // namespace

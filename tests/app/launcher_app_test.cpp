// The application object: start-up with fake windows that record what ran,
// the window chain, answers routed by kind, the content address and exit.
#include "app/launcher_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/message_box.h"
#include "tests/app/private_home.h"
#include "tests/support/http_test_server.h"
#include "update/self_update.h"

namespace {

using Events = std::vector<std::string>;

// Each fake window logs its runs, start URL, answers and its own deletion to the shared Events
// list, so tests can check call order up to destruction; RunModal returns the scripted action's
// result, or 0 when there is none.
class FakeWindow : public app::ILoadingWindow {
public:
    FakeWindow(std::string name, Events& events, std::function<int()> action)
        : name_(std::move(name)), events_(events), action_(std::move(action)) {}
    ~FakeWindow() override { events_.push_back("delete " + name_); }
    int RunModal() override {
        events_.push_back("run " + name_);
        return action_ ? action_() : 0;
    }
    void SetStartUrl(const std::string& url) override { events_.push_back("url " + url); }
    void OnResponse(int kind, bool success, const uint8_t*, size_t length,
                    const std::string& url) override {
        events_.push_back("answer " + std::to_string(kind) + (success ? " ok " : " failed ") +
                          std::to_string(length) + " " + url);
    }

private:
    std::string name_;
    Events& events_;
    std::function<int()> action_;
};

// Every window kind is a FakeWindow named after it; an action registered under that name lets the
// window call back into the application while it runs, which builds nested window chains.
class FakeWindows : public app::ILauncherWindows {
public:
    Events events;
    std::map<std::string, std::function<int()>> actions;  // what a window does while it runs
    // Counts QuitModalLoops calls for the threaded quit test.
    int quits = 0;

    std::unique_ptr<app::ILoadingWindow> CreateLoadingWindow() override { return Make("loading"); }
    std::unique_ptr<app::IModalWindow> CreateGameWindow() override { return Make("game"); }
    std::unique_ptr<app::IModalWindow> CreateLauncherWindow(const config::Bitmap& face) override {
        // The launcher window must receive a face bitmap 40 pixels wide.
        EXPECT_EQ(face.width, 40);
        return Make("launcher");
    }
    std::unique_ptr<app::IModalWindow> CreateIntroWindow() override { return Make("intro"); }
    void QuitModalLoops() override { ++quits; }

private:
    std::unique_ptr<FakeWindow> Make(const std::string& name) {
        // actions[name] inserts an empty function when nothing is registered, so an unscripted
        // window returns 0 at once.
        return std::make_unique<FakeWindow>(name, events, actions[name]);
    }
};

// One run of the application in a private HOME, with its own update server.
struct Launch {
    // Exits unless the test already did, so each run ends exactly once; app_ is declared after the
    // windows, server and message box, so it is destroyed before them.
    ~Launch() {
        if (!exited_) app_.ExitInstance();
    }

    // Packs a deployment (cg.txt's [global] plus `extra`) onto a small program at `exe`.
    void Deploy(const std::string& extra, const std::string& exe, bool withFace = true) {
        // The test server's port goes into cg.txt so the update check reaches server_; `extra` is
        // placed before [link1] so its keys belong to [global], and dropping config/main1.png
        // makes start-up fail on the face image.
        testsupport::Items items = testsupport::MinimalDeployment();
        if (!withFace) items.erase("config/main1.png");
        items["config/cg.txt"] =
            testsupport::Bytes("[global]\nlinkCount=1\nspid=sp1\nserver=127.0.0.1\nport=" +
                               std::to_string(server_.Port()) + "\nversionUrl=/version.txt\n" +
                               extra + "[link1]\nurl=http://127.0.0.1/\ntype=1\n");
        testsupport::WritePackedExecutable(exe, testsupport::ReadFile("/bin/true"), items);
    }
    // InitInstance runs the whole first window chain before returning, and the tests expect false
    // from it even when start-up succeeded.
    bool Start(const std::string& extra = "", std::vector<std::string> args = {"game"}) {
        Deploy(extra, exe_);
        app_.SetExecutablePath(exe_);
        app_.SetWindows(&windows_);
        app_.SetCommandLine(std::move(args));
        return app_.InitInstance();
    }
    int Exit() {
        exited_ = true;
        return app_.ExitInstance();
    }

    apptest::PrivateHome home_;
    platform::RecordingMessageBox box_;
    // Declared after box_, so the recording box is installed once it exists and the previous box
    // is restored before box_ is destroyed.
    platform::ScopedMessageBox scopedBox_{&box_};
    testsupport::HttpTestServer server_;
    FakeWindows windows_;
    app::LauncherApp app_;
    // Depends on home_ being declared, and so initialised, earlier.
    const std::string exeDir_ = home_.root() / "games";
    const std::string exe_ = exeDir_ + "/game";
    bool exited_ = false;
};

class LauncherAppTest : public ::testing::Test, protected Launch {};

// The first window follows firstUrl, BoPlaySwf and the arguments: firstUrl=1 with a URL argument
// opens the loading window on that URL, firstUrl=1 without one falls back to the launcher, an
// address in firstUrl opens the loading window even with BoPlaySwf and /autorun, BoPlaySwf alone
// runs the intro, and /autorun alone starts hidden.
TEST(LauncherAppFirstWindow, ChosenFromTheConfigurationAndTheCommandLine) {
    const struct {
        const char* extra;
        std::vector<std::string> args;
        Events events;
        bool hidden;
    } cases[] = {
        {"", {"game"}, {"run launcher"}, false},
        {"", {"game", "/autorun"}, {"run launcher"}, true},
        {"firstUrl=1\n",
         {"game", "http://127.0.0.1/s"},
         {"url http://127.0.0.1/s", "run loading"},
         false},
        {"firstUrl=1\n", {"game"}, {"run launcher"}, false},
        {"BoPlaySwf=1\n", {"game"}, {"run intro"}, false},
        {"firstUrl=http://127.0.0.1/c\nBoPlaySwf=1\n",
         {"game", "/autorun"},
         {"url http://127.0.0.1/c", "run loading"},
         false},
    };
    for (const auto& c : cases) {
        // A fresh Launch per case gives each its own home, server, message box and application.
        Launch run;
        EXPECT_FALSE(run.Start(c.extra, c.args));
        EXPECT_FALSE(run.app_.StartupFailed());
        EXPECT_EQ(run.windows_.events, c.events) << c.extra;
        EXPECT_EQ(run.app_.IsStartHidden(), c.hidden) << c.extra;
        EXPECT_EQ(run.Exit(), 0);
    }
}

TEST_F(LauncherAppTest, WindowChainRunsNestedAndExitDeletesInOrder) {
    // Each action opens the next window from inside the running one: intro, launcher (which sets
    // the URL), loading, then game, all inside InitInstance.
    windows_.actions["intro"] = [this] { return app_.ShowLauncherWindow(); };
    windows_.actions["launcher"] = [this] {
        app_.SetStartUrl("http://127.0.0.1/play");
        return app_.StartGame();
    };
    windows_.actions["loading"] = [this] {
        app_.SetEnterGame();
        return 1;
    };
    windows_.actions["game"] = [] { return 7; };
    EXPECT_FALSE(Start("BoPlaySwf=1\n"));
    EXPECT_EQ(windows_.events, (Events{"run intro", "run launcher", "url http://127.0.0.1/play",
                                       "run loading", "run game"}));
    windows_.events.clear();
    EXPECT_EQ(Exit(), 0);
    // Exit deletes the intro first, then game, loading and launcher, in that order.
    EXPECT_EQ(windows_.events,
              (Events{"delete intro", "delete game", "delete loading", "delete launcher"}));
}

TEST_F(LauncherAppTest, StartUpFailuresEndWithAMessageAndExitCodeOne) {
    // A bare copy of /bin/true carries no deployment, so start-up fails with a single message.
    testsupport::WriteFile(exe_, testsupport::ReadFile("/bin/true"));
    app_.SetExecutablePath(exe_);
    app_.SetWindows(&windows_);
    EXPECT_FALSE(app_.InitInstance());
    EXPECT_TRUE(app_.StartupFailed());
    ASSERT_EQ(box_.Messages().size(), 1u);
    EXPECT_EQ(box_.Messages()[0].caption, "启动失败");

    app::LauncherApp noFace;
    // A second application over a deployment without the face image must fail too; its message has
    // to begin with the expected text.
    Deploy("", exe_, false);
    noFace.SetExecutablePath(exe_);
    noFace.SetWindows(&windows_);
    EXPECT_FALSE(noFace.InitInstance());
    EXPECT_TRUE(noFace.StartupFailed());
    EXPECT_EQ(box_.Messages().back().text.find("读取图片失败"), 0u) << box_.Messages().back().text;
    // A failed start exits with 1 and creates no window at all.
    EXPECT_EQ(noFace.ExitInstance(), 1);
    EXPECT_TRUE(windows_.events.empty());
    EXPECT_EQ(Exit(), 1);
}

TEST_F(LauncherAppTest, LeftoversOfAnUpdateAreRemovedAndTheResourceDirectoryMade) {
    // Leftovers are planted both beside the program and in the spid resource folder.
    for (const char* leftover :
         {"/Launcher_back_up.exe", "/Launcher_update.sh", "/sp1/Launcher_update.sh"}) {
        testsupport::WriteFile(exeDir_ + leftover, "old");
    }
    Start();
    // The resource folder is the program's folder plus the spid from cg.txt and a slash.
    EXPECT_EQ(app_.GetResourceDir(), exeDir_ + "/sp1/");
    EXPECT_TRUE(std::filesystem::is_directory(exeDir_ + "/sp1"));
    // An empty sp1 shows that the leftover script inside it was removed as well.
    EXPECT_TRUE(std::filesystem::is_empty(exeDir_ + "/sp1"));
    EXPECT_FALSE(std::filesystem::exists(exeDir_ + "/Launcher_back_up.exe"));
    EXPECT_FALSE(std::filesystem::exists(exeDir_ + "/Launcher_update.sh"));
}

TEST_F(LauncherAppTest, ShortcutIsMadeOnlyWhenNoneRunsTheProgram) {
    // BoLihk=1 makes start-up put a shortcut named after the program on the desktop.
    Start("BoLihk=1\n");
    const std::string made = home_.desktop() + "/game.desktop";
    ASSERT_TRUE(std::filesystem::exists(made));
    Exit();

    // After the rename, the next start finds the entry by its Exec line and makes no new one.
    std::filesystem::rename(made, home_.desktop() + "/renamed by me.desktop");
    app::LauncherApp again;
    again.SetExecutablePath(exe_);
    again.SetWindows(&windows_);
    again.InitInstance();
    again.ExitInstance();
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST_F(LauncherAppTest, ProgramOnTheDesktopKeepsResourcesInHomeAndMakesNoShortcut) {
    const std::string onDesktop = home_.desktop() + "/game";
    Deploy("BoLihk=1\n", onDesktop);
    app_.SetExecutablePath(onDesktop);
    app_.SetWindows(&windows_);
    app_.InitInstance();
    // A program in the desktop folder keeps its resource folder in HOME.
    EXPECT_EQ(app_.GetResourceDir(), home_.home() + "/sp1/");
    EXPECT_TRUE(std::filesystem::is_directory(home_.home() + "/sp1"));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(home_.desktop())) {
        entries += e.path().extension() == ".desktop";
    }
    // No .desktop file appears although BoLihk=1.
    EXPECT_EQ(entries, 0);
}

TEST_F(LauncherAppTest, UpdateCheckStartsAndAnswersAreRoutedByKind) {
    // Start-up requests the version exactly once; the second StartUpdateCheck leaves the updater
    // in kWaitingVersion.
    server_.SetAnswer("/version.txt", {200, "1.0", {}});
    Start();
    EXPECT_TRUE(server_.WaitForRequests(1));
    EXPECT_EQ(server_.RequestCount("/version.txt"), 1);
    ASSERT_NE(app_.Updater(), nullptr);
    app_.StartUpdateCheck();  // the check exists: nothing new
    EXPECT_EQ(app_.Updater()->GetState(), update::SelfUpdater::State::kWaitingVersion);

    // Builds a response whose request carries `kind` in its user data and the URL /k<kind>, then
    // routes it through OnHttpResponse.
    const auto answer = [this](int kind, bool success, const std::string& body) {
        http::CCurlHttpRequest request;
        request.SetUrl("http://127.0.0.1/k" + std::to_string(kind));
        request.SetUserData("", kind, 0, 0, 0);
        http::CCurlHttpResponse response(&request);
        response.success = success;
        response.body.assign(body.begin(), body.end());
        app_.OnHttpResponse(&response);
    };
    // A null response and a response without a request must both be tolerated.
    app_.OnHttpResponse(nullptr);
    http::CCurlHttpResponse orphan(nullptr);
    app_.OnHttpResponse(&orphan);
    // Kind 2 arrives before any loading window exists and is dropped, so the launcher run is still
    // the only event.
    answer(2, true, "dropped: no loading window yet");
    EXPECT_TRUE(windows_.events.size() == 1) << "only the launcher window ran";

    // StartGame creates the loading window; kinds 3 and 5 then reach it with their success flag
    // and body length.
    app_.StartGame();
    windows_.events.clear();
    answer(3, true, "zip");
    answer(5, false, "");
    EXPECT_EQ(windows_.events, (Events{"answer 3 ok 3 http://127.0.0.1/k3",
                                       "answer 5 failed 0 http://127.0.0.1/k5"}));
    // Kind 6 goes to the updater, where a failure ends in kFinished, and never reaches the window.
    answer(6, false, "");
    EXPECT_EQ(app_.Updater()->GetState(), update::SelfUpdater::State::kFinished);
    EXPECT_EQ(windows_.events.size(), 2u) << "kind 6 is not the loading window's";
}

// A trailing backslash becomes '/' and a missing slash is added; one character or none is refused
// with a message and the previous value kept, so the stored value carries over from the case
// before, while two characters are accepted.
TEST_F(LauncherAppTest, ContentAddressEndsWithASlash) {
    const struct {
        std::string given, stored;
        bool refused;
    } cases[] = {
        {"http://c.example/res\\", "http://c.example/res/", false},
        {"http://c.example/res", "http://c.example/res/", false},
        {"http://c.example/", "http://c.example/", false},
        {"a", "http://c.example/", true},
        {"", "http://c.example/", true},
        {"ab", "ab/", false},
    };
    for (const auto& c : cases) {
        box_.Clear();
        app_.SetCdnAddress(c.given);
        EXPECT_EQ(app_.GetCdnAddress(), c.stored) << c.given;
        ASSERT_EQ(box_.Messages().size(), c.refused ? 1u : 0u) << c.given;
        if (c.refused) {
            EXPECT_EQ(box_.Messages()[0].text, "cdn address is nill");
        }
    }
}

TEST_F(LauncherAppTest, QuitRequestsEndTheWindowsOnlyFromTheUserInterfaceThread) {
    Start();
    // join() ensures the other thread's request has finished before the count is checked; only the
    // call from the test's own thread reaches QuitModalLoops.
    std::thread([this] { app_.RequestQuit(); }).join();
    EXPECT_EQ(windows_.quits, 0);
    app_.RequestQuit();
    EXPECT_EQ(windows_.quits, 1);
}

TEST_F(LauncherAppTest, ArmedUpdateScriptRunsAtTheEndOfExit) {
    Start();
    const std::string marker = home_.root() / "script ran";
    // The script writes a .part file and renames it, so the marker only ever appears complete.
    testsupport::WriteFile(app_.GetResourceDir() + "Launcher_update.sh",
                           "echo ran > " + testsupport::ShellQuote(marker + ".part") + " && mv " +
                               testsupport::ShellQuote(marker + ".part") + " " +
                               testsupport::ShellQuote(marker) + "\n");
    app_.SetRunUpdateOnExit();
    EXPECT_EQ(Exit(), 0);
    // Exit may return before the script has run, so the marker is polled for up to 20 seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(apptest::ReadText(marker), "ran\n");
}

}  // namespace

// LauncherApp: the application object. One global instance, theApp, lives
// for the whole process; it owns the configuration, the decoded launcher
// face, the four windows (each made on first use, deleted at exit), the
// self-update and the state the windows hand to each other (start URL, start
// parameters, content address, resource directory and three flags).
//
// Start-up (InitInstance) prepares the process and runs exactly one first
// window modally; everything else runs as nested modal windows from there.
// When it returns, the exit sequence (ExitInstance) runs and the process ends.
//
// Threads: everything on the user-interface thread, except OnHttpResponse,
// which runs on whichever thread dispatches the HTTP client's answers (the
// loading window's timer, later the resource service's worker). The loading
// window and the self-update are handed answers under routeLock_, and the exit
// sequence takes the same lock before deleting them, so an answer delivered by
// the worker while the program ends never reaches a deleted object.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_services.h"
#include "app/launcher_windows.h"
#include "config/bitmap.h"
#include "config/launcher_config.h"
#include "http/curl_http_request.h"

namespace update {
class SelfUpdater;
}

namespace app {

class LauncherApp : public http::CCObject, public IAppServices {
public:
    LauncherApp();
    ~LauncherApp() override;
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // Before InitInstance: the window factory (not owned), the command line
    // (program name first) and the executable (the running program when not set).
    void SetWindows(ILauncherWindows* windows) { windows_ = windows; }
    void SetCommandLine(std::vector<std::string> args) { args_ = std::move(args); }
    void SetExecutablePath(std::string path) { exePath_ = std::move(path); }

    // Start-up: false always, once the first window has ended or at the
    // first failure (then StartupFailed() tells which).
    bool InitInstance();
    // Exit: deletes the windows and the self-update, stops the resource
    // service and then the HTTP client, and starts the update script when the
    // self-update armed one. Returns the process exit code: 0, or 1 when
    // start-up failed before its first window.
    int ExitInstance();
    bool StartupFailed() const { return startupFailed_; }

    // Runs the loading window with the start URL, then the game window when
    // the loading window called SetEnterGame. The last window's result.
    int StartGame();
    // Runs the launcher window (the intro window calls it when the intro ends).
    int ShowLauncherWindow();

    void SetStartUrl(const std::string& url) { m_startUrl = url; }
    const std::string& GetStartUrl() const { return m_startUrl; }
    void SetStartHidden(bool hidden) { m_startHidden = hidden; }
    bool IsStartHidden() const { return m_startHidden; }
    bool IsEnterGame() const { return m_enterGame; }
    bool IsRunUpdateOnExit() const { return m_runUpdateOnExit; }

    // Makes and starts the self-update unless it exists.
    void StartUpdateCheck();
    // The self-update has armed: end the windows. Only on the user-interface
    // thread; on another thread the update waits for the user to end the
    // program (the flag is already set).
    void RequestQuit();
    // The HTTP completion callback: kinds of the self-update go to it, kinds
    // 1-5 to the loading window; without the receiver the answer is dropped.
    void OnHttpResponse(http::CCurlHttpResponse* response);

    update::SelfUpdater* Updater() const { return m_updater.get(); }
    config::LauncherConfig& MutableConfig() { return m_config; }

    // IAppServices.
    const config::LauncherConfig& Config() const override { return m_config; }
    void SendRequest(int kind, const std::string& url) override;
    void SetCdnAddress(const std::string& address) override;
    std::string GetCdnAddress() const override { return m_cdnAddress; }
    void SetFlashVars(const std::string& flashVars) override { m_flashVars = flashVars; }
    std::string GetFlashVars() const override { return m_flashVars; }
    std::string GetResourceDir() const override { return m_resourceDir; }
    void SetEnterGame() override { m_enterGame = true; }
    void SetRunUpdateOnExit() override { m_runUpdateOnExit = true; }

private:
    bool Prepare();
    void ApplyDesktopSettings(const std::string& exeDir, const std::string& desktopDir);
    void PrepareResourceDir(const std::string& exeDir, const std::string& desktopDir);
    void RunFirstWindow();
    template <typename Window>
    void DeleteRouted(std::unique_ptr<Window>& window);

    config::LauncherConfig m_config;
    std::unique_ptr<config::Bitmap> m_mainImage;
    std::unique_ptr<IModalWindow> m_launcherDialog;
    std::unique_ptr<IModalWindow> m_flashDialog;
    std::unique_ptr<ILoadingWindow> m_updateDialog;
    std::unique_ptr<IModalWindow> m_gameDialog;
    std::unique_ptr<update::SelfUpdater> m_updater;
    std::string m_startUrl;
    std::string m_flashVars;
    std::string m_cdnAddress;
    std::string m_resourceDir;  // ends with '/'
    bool m_enterGame = false;
    bool m_startHidden = false;
    bool m_runUpdateOnExit = false;

    ILauncherWindows* windows_ = nullptr;
    std::vector<std::string> args_;
    std::string exePath_;
    bool startupFailed_ = false;
    std::thread::id uiThread_;
    std::recursive_mutex routeLock_;  // guards handing answers to m_updateDialog, m_updater
};

// The application object of the launcher.
extern LauncherApp theApp;

}  // namespace app

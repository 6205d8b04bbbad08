// LauncherApp: start-up, the window sequence, requests and the exit sequence.
#include "app/launcher_app.h"

#include <unistd.h>

#include <cerrno>

#include "app/browser_emulation.h"
#include "app/desktop_shortcut.h"
#include "app/request_kinds.h"
#include "app/start_rules.h"
#include "app/startup.h"
#include "config/files.h"
#include "config/text.h"
#include "fileserver/facade.h"
#include "http/curl_http_client.h"
#include "orvex/log.h"
#include "platform/executable_path.h"
#include "platform/message_box.h"
#include "platform/xdg_dirs.h"
#include "update/script_launch.h"
#include "update/self_update.h"
#include "update/update_script.h"

namespace app {
namespace {

// Leftovers of an earlier update; a file that cannot be removed is no reason
// to stop.
void RemoveIfPresent(const std::string& path) {
    // ENOENT means there was nothing to remove and stays silent; any other error is logged and
    // start-up goes on.
    if (::unlink(path.c_str()) == 0) {
        orvex::LogMessage(orvex::kLogInfo, "removed %s", path.c_str());
    } else if (errno != ENOENT) {
        orvex::LogError(errno, "cannot remove %s", path.c_str());
    }
}

}  // namespace

LauncherApp::LauncherApp() = default;
LauncherApp::~LauncherApp() = default;

bool LauncherApp::InitInstance() {
    // The thread that runs start-up is recorded here, and RequestQuit compares against it.
    uiThread_ = std::this_thread::get_id();
    // startupFailed_ stays true through every early return, so ExitInstance then returns 1; it is
    // cleared only after Prepare succeeds and before any window runs.
    startupFailed_ = true;
    if (windows_ == nullptr) {
        orvex::LogMessage(orvex::kLogError, "start-up without windows");
        return false;
    }
    if (!Prepare()) return false;
    startupFailed_ = false;
    RunFirstWindow();
    // By the time this returns, the first window and every window opened from it have ended their
    // modal runs.
    return false;
}

bool LauncherApp::Prepare() {
    // Common controls, OLE, the socket layer, control hosting and the image
    // library need no start-up here: main() initialises GTK before the first
    // message box, POSIX sockets need nothing (every send passes MSG_NOSIGNAL)
    // and gdk-pixbuf decodes without a session.
    if (exePath_.empty()) exePath_ = platform::ExecutablePath();
    const std::string exeDir = DirectoryOf(exePath_);
    // Update leftovers are removed before the configuration is loaded; the script copy in the
    // resource directory is removed once that directory is known, because that is where the exit
    // sequence starts the script.
    RemoveIfPresent(exeDir + "/" + update::kBackupName);
    RemoveIfPresent(exeDir + "/" + update::kUpdateScriptName);

    // A failed deployment load or a missing launcher face image stops start-up before any window
    // opens; ShowLauncherWindow builds its window from that image.
    if (!LoadDeployment(m_config, exePath_)) return false;
    m_mainImage = m_config.LoadImageObject("config/main1.png");
    if (!m_mainImage) return false;
    fileserver::FileSrvSetSuffixes(config::ToWide(m_config.suffix, true));

    const std::string desktopDir = platform::DesktopDirectory();
    // The HTTP client is started inside PrepareResourceDir, so both calls come before the
    // self-update is made.
    ApplyDesktopSettings(exeDir, desktopDir);
    PrepareResourceDir(exeDir, desktopDir);
    RemoveIfPresent(m_resourceDir + update::kUpdateScriptName);
    StartUpdateCheck();
    return true;
}

void LauncherApp::ApplyDesktopSettings(const std::string& exeDir, const std::string& desktopDir) {
    const std::string exeName = FileNameOf(exePath_);
    if (config::LauncherConfig::IsOn(m_config.BoRegedit)) SetBrowserEmulation(exeName);
    // Only the desktop folder itself is excluded: a shortcut there to a
    // program lying beside it would be a second icon for the same file.
    if (exeDir + "/" != desktopDir + "/" && config::LauncherConfig::IsOn(m_config.BoLihk) &&
        !FindDesktopShortcut(exePath_, desktopDir)) {
        const std::string name = ShortcutName(m_config.initname, exeName);
        CreateShortcut(exePath_, ShortcutPath(desktopDir, name), name);
    }
}

void LauncherApp::PrepareResourceDir(const std::string& exeDir, const std::string& desktopDir) {
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    // A client that does not start is only logged; start-up goes on without it.
    if (client == nullptr || !client->Start()) {
        orvex::LogMessage(orvex::kLogError, "the HTTP client did not start");
    }
    // An executable lying directly in the desktop folder keeps its resources
    // in the home directory (the Windows program uses the desktop's drive root).
    m_resourceDir = DataBaseDirectory(exeDir, desktopDir, platform::HomeDirectory()) +
                    config::ToWide(m_config.spid, true) + "/";
    // A directory that cannot be made is logged but does not stop start-up.
    if (!config::MakeDirectories(m_resourceDir)) {
        orvex::LogError(errno, "cannot make the resource directory %s", m_resourceDir.c_str());
    }
}

void LauncherApp::RunFirstWindow() {
    // A start URL wins over the intro movie, which wins over the launcher window; startHidden is
    // applied whichever window comes first.
    const StartDecision decision = DecideStart(m_config.firstUrl, args_);
    if (decision.startHidden) SetStartHidden(true);
    orvex::LogMessage(orvex::kLogInfo, "start-up complete");
    if (!decision.startUrl.empty()) {
        orvex::LogMessage(orvex::kLogInfo, "first window: loading window for %s",
                          decision.startUrl.c_str());
        StartUpdateCheck();
        SetStartUrl(decision.startUrl);
        StartGame();
    } else if (config::LauncherConfig::IsOn(m_config.BoPlaySwf)) {
        orvex::LogMessage(orvex::kLogInfo, "first window: intro movie");
        m_flashDialog = windows_->CreateIntroWindow();
        m_flashDialog->RunModal();
    } else {
        orvex::LogMessage(orvex::kLogInfo, "first window: launcher window%s",
                          m_startHidden ? " (hidden, started at log-on)" : "");
        ShowLauncherWindow();
    }
}

int LauncherApp::StartGame() {
    {
        // The loading window is created under routeLock_, so OnHttpResponse on another thread sees
        // either no window or a finished one.
        std::lock_guard<std::recursive_mutex> lock(routeLock_);
        if (!m_updateDialog) m_updateDialog = windows_->CreateLoadingWindow();
    }
    m_updateDialog->SetStartUrl(m_startUrl);
    // RunModal runs without holding the lock, so answers can be routed to the window while it is
    // open.
    const int result = m_updateDialog->RunModal();
    // m_enterGame is set only through SetEnterGame; without it the game window never opens and the
    // loading window's result is returned.
    if (!m_enterGame) return result;
    if (!m_gameDialog) m_gameDialog = windows_->CreateGameWindow();
    return m_gameDialog->RunModal();
}

int LauncherApp::ShowLauncherWindow() {
    // Dereferencing m_mainImage is valid because Prepare does not continue without it.
    if (!m_launcherDialog) m_launcherDialog = windows_->CreateLauncherWindow(*m_mainImage);
    return m_launcherDialog->RunModal();
}

void LauncherApp::SetCdnAddress(const std::string& address) {
    if (address.size() < 2) {
        platform::ShowMessage("cdn address is nill", StemOf(FileNameOf(exePath_)),
                              platform::kMessageOk);
        return;
    }
    std::string base = address;
    if (base.back() == '\\')
        base.back() = '/';
    else if (base.back() != '/')
        base += '/';
    m_cdnAddress = base;
    fileserver::FileSrvSetRemoteUrl(m_cdnAddress);
}

void LauncherApp::StartUpdateCheck() {
    std::lock_guard<std::recursive_mutex> lock(routeLock_);
    // The check and the creation happen under routeLock_, so OnHttpResponse never sees a
    // half-built updater.
    if (m_updater) return;
    m_updater = std::make_unique<update::SelfUpdater>(*this, m_config.server, m_config.port,
                                                      m_config.versionUrl);
    m_updater->SetExecutablePath(exePath_);
    // The quit handler may be called off the user-interface thread; RequestQuit tells the two
    // cases apart.
    m_updater->SetQuitHandler([this] { RequestQuit(); });
    m_updater->Start();
}

void LauncherApp::RequestQuit() {
    // On any other thread this only logs; the armed update still runs from ExitInstance when the
    // user ends the program.
    if (std::this_thread::get_id() != uiThread_) {
        orvex::LogMessage(orvex::kLogInfo, "update armed; it takes effect when the program ends");
        return;
    }
    if (windows_ != nullptr) windows_->QuitModalLoops();
}

void LauncherApp::SendRequest(int kind, const std::string& url) {
    auto* request = new http::CCurlHttpRequest;
    request->SetUrl(url);
    request->SetMethod(http::kHttpGet);
    // Answers are not delivered on the transfer thread but by whichever thread dispatches the
    // client's responses; the kind travels as the request's user value and comes back in
    // OnHttpResponse.
    request->SetDeliverOnTransferThread(false);
    request->SetSaveToFile(false);
    request->SetUserData("", kind, 0, 0, 0);
    request->SetCallback(this, &LauncherApp::OnHttpResponse);
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || client->AddRequest(request) != 0) {
        orvex::LogMessage(orvex::kLogError, "request %d for %s not queued", kind, url.c_str());
        // When the request cannot be queued it is deleted here.
        delete request;
    }
}

void LauncherApp::OnHttpResponse(http::CCurlHttpResponse* response) {
    if (response == nullptr || response->GetRequest() == nullptr) return;
    const http::CCurlHttpRequest& request = *response->GetRequest();
    size_t length = 0;
    const uint8_t* body = response->GetBody(length);
    const int kind = request.userValue;
    // The lock is held while routing, so the exit sequence cannot delete the updater or the
    // loading window during a delivery.
    std::lock_guard<std::recursive_mutex> lock(routeLock_);
    if (IsUpdateRequest(kind)) {
        if (m_updater) m_updater->OnResponse(kind, response->IsSuccess(), body, length);
    } else if (m_updateDialog) {
        m_updateDialog->OnResponse(kind, response->IsSuccess(), body, length, request.GetUrl());
    }
}

template <typename Window>
void LauncherApp::DeleteRouted(std::unique_ptr<Window>& window) {
    // doomed is declared before the lock_guard, so it is destroyed after the lock is released: the
    // object is unreachable for OnHttpResponse before its destructor runs, and that destructor
    // runs without holding routeLock_.
    std::unique_ptr<Window> doomed;
    std::lock_guard<std::recursive_mutex> lock(routeLock_);
    doomed = std::move(window);
}

int LauncherApp::ExitInstance() {
    try {
        // Windows and the self-update are deleted first, then the resource service and then the
        // HTTP client stop, and the update script starts last.
        m_flashDialog.reset();
        m_gameDialog.reset();
        DeleteRouted(m_updateDialog);
        DeleteRouted(m_updater);
        m_launcherDialog.reset();
        fileserver::FileSrvShutdown();
        http::CCurlHttpClient::Shutdown();
        if (m_runUpdateOnExit) {
            update::StartUpdateScript(m_resourceDir + update::kUpdateScriptName);
        }
    } catch (const std::exception& error) {
        orvex::LogMessage(orvex::kLogError, "exit: %s", error.what());
        return 1;
    }
    return startupFailed_ ? 1 : 0;
}

}  // namespace app

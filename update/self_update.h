// SelfUpdater: keeps the launcher's own executable current.
//
// At start-up it asks the update server for the newest version; when that is
// higher than the configured `version`, it fetches the executable's signature
// (exeUrl + ".sig") and then the executable, stores the download in the
// resource directory, verifies it against the trusted update key, writes the
// swap script and asks the application to end; the exit sequence starts the
// script. Any failure (no key, no signature, a download that does not match)
// deletes what was downloaded, logs why and leaves the program as it is for
// this run.
//
// Ownership: the application creates one (StartUpdateCheck) and deletes it at
// exit; the object keeps a reference to the application's services, which
// outlive it. Threads: construction, the setters and Start on the
// user-interface thread; OnResponse on the thread that dispatches the HTTP
// client's answers, one call at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app_services.h"

namespace update {

class SelfUpdater {
public:
    enum class State {
        kIdle,              // made, not started
        kWaitingVersion,    // version text asked for
        kWaitingSignature,  // a newer version exists; its signature asked for
        kDownloading,       // the executable asked for
        kArmed,             // verified, swap script written, quit requested
        kFinished,          // nothing (more) to do this run
    };

    SelfUpdater(app::IAppServices& app, std::string server, int port, std::string versionPath);
    SelfUpdater(const SelfUpdater&) = delete;
    SelfUpdater& operator=(const SelfUpdater&) = delete;

    // The executable replaced by the swap (the running program when not set)
    // and the process the script waits for (this process when not set).
    void SetExecutablePath(std::string path) { exePath_ = std::move(path); }
    void SetProcessId(long pid) { pid_ = pid; }
    // Called once the update is armed, to end the windows (see LauncherApp).
    void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

    // Asks for the version text.
    void Start();
    // An answer to one of the update's requests; other kinds, and answers that
    // come in a state that does not expect them, are ignored.
    void OnResponse(int kind, bool success, const uint8_t* body, size_t length);

    State GetState() const { return state_; }
    // The downloaded file's path once it has been written ("" before).
    const std::string& DownloadFile() const { return download_; }

private:
    void OnVersion(bool success, const uint8_t* body, size_t length);
    void OnSignature(bool success, const uint8_t* body, size_t length);
    void OnExecutable(bool success, const uint8_t* body, size_t length);
    bool VerifyDownload();
    bool WriteScript();
    void Finish(const char* why);

    app::IAppServices& app_;
    std::string versionPath;
    std::string server;
    int port;
    std::string exePath_;
    long pid_ = 0;
    std::function<void()> quit_;
    State state_ = State::kIdle;
    std::vector<uint8_t> key_;        // trusted public key, decoded when an update exists
    std::vector<uint8_t> signature_;  // the executable's signature, once received
    std::string download_;
};

}  // namespace update

// CLoadingSequence: what the loading window does between the login and the game,
// without the window. It starts the local resource service, asks the game server for
// the start parameters with the service's port in the URL, brings the hash dictionary
// and the game movie in the resource directory up to date from the content server
// (four stages of requests, each retried until it succeeds), keeps the window's tip
// text and progress bar, and finally hands the service its index, directory and content
// address and tells the application that the game may start.
//
// Ownership: the loading window owns the sequence (the `load` tool and the tests own
// theirs); the application services and the view are not owned and outlive it.
//
// Threads: every call belongs to the window's thread, which is also the one that
// dispatches the HTTP client's answers while the window is open (OnTimer,
// OnResponsesReady). After the hand-over the resource service's worker dispatches
// answers and may call OnResponse; it then only reads loadingWindowAlive, which is 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "loading/progress_model.h"
#include "loading/tip_rules.h"

namespace loading {

// What the window shows and does for the sequence. Hooks with empty defaults; called on
// the window's thread.
class ILoadingView {
public:
    virtual ~ILoadingView() = default;
    // The tip text changed: show `text` (repaint).
    virtual void OnTipChanged(const std::string& /*text*/) {}
    // The bar's position changed: redraw it from `bar`.
    virtual void OnProgressChanged(const ProgressModel& /*bar*/) {}
    // Stop the timer and any wake-up: answers are no longer dispatched by the window.
    virtual void StopTimer() {}
    // Close the window: the hand-over is done.
    virtual void Close() {}
};

enum class LoadingState {
    kSetUp,       // before Start
    kNoService,   // the resource service could not bind a port; nothing starts
    kLoading,     // stages 1 to 4 in progress
    kStopped,     // a stage gave up (StopReason says why); the window stays until closed
    kHandedOver,  // both files current, service handed over, window closed
    kCancelled,   // closed by its close button
};

class CLoadingSequence {
public:
    CLoadingSequence(app::IAppServices& app, ILoadingView& view);
    CLoadingSequence(const CLoadingSequence&) = delete;
    CLoadingSequence& operator=(const CLoadingSequence&) = delete;

    // The game's start URL; the port and version parameters are appended by Start.
    void SetStartUrl(const std::string& url) { m_startUrl = url; }

    // With true, a failed request is sent again at the next timer tick instead of at
    // once. A window that dispatches answers as soon as they are ready sets it, so that
    // a failing server is asked once per timer period, as with the timer alone.
    void SetRetryOnTimer(bool onTimer) { retryOnTimer_ = onTimer; }

    // The end of the window's set-up: initial tip, bar range 0..1000 in steps of 250 at
    // 0, the resource service on `connectPort` (or one of the 199 ports after it) and
    // request 1. Message "Bind port fail" when no port can be bound.
    void Start();

    // An answer of kind 1 to 5 (other kinds are ignored). `success`: transfer completed
    // with status 200. Ignored once loadingWindowAlive is 0.
    void OnResponse(int kind, bool success, const uint8_t* body, size_t length,
                    const std::string& url);

    // The window's timer: sends held retries, dispatches the HTTP client's finished
    // answers on this thread, then CheckReady.
    void OnTimer();
    // A wake-up posted because an answer is ready: dispatches, then CheckReady.
    void OnResponsesReady();
    // When both files are current: stop the timer, start the service's worker, give it
    // the dictionary, the resource directory and the content address, close the window
    // and let the application open the game.
    void CheckReady();

    // The window's close button: later answers are ignored.
    void OnCloseButton();
    // The window is being destroyed: later answers are ignored.
    void OnDestroy();

    LoadingState State() const { return state_; }
    // Why the sequence stopped or found no service (the message shown, or a description
    // for the stops that show none); empty otherwise.
    const std::string& StopReason() const { return stopReason_; }
    const std::string& TipText() const { return m_tipText; }
    const ProgressModel& Progress() const { return m_progress; }
    const std::string& StartUrl() const { return m_startUrl; }
    int ServicePort() const { return servicePort_; }
    bool MovieReady() const { return m_movieReady; }
    bool DictReady() const { return m_dictReady; }

private:
    struct HeldRequest {
        int kind;
        std::string url;
    };

    void StartService();
    // Stage handlers, after OnResponse has set the tip and stepped the bar.
    void OnStartParams(bool ok, const uint8_t* body, size_t length, const std::string& url);
    void OnHashKey(bool ok, const uint8_t* body, size_t length, const std::string& url);
    void CheckLocalFiles(uint32_t movieCheck, uint32_t dictCheck);
    void OnDictZip(bool ok, const uint8_t* body, size_t length, const std::string& url);
    void OnMovieFile(bool ok, const uint8_t* body, size_t length, const std::string& url);

    void SetTip(TipCall call, bool success, int stage, const std::string& url);
    void StepBar();
    void Retry(int kind, int barPosition, const std::string& url);
    // Writes a downloaded file; on failure stops with a message naming file and reason.
    bool WriteDownload(const std::string& path, const uint8_t* data, size_t length);
    void Stop(const std::string& reason, bool showMessage);
    bool Dispatching() const;

    app::IAppServices& app_;
    ILoadingView& view_;

    std::string m_tipText;
    std::string m_startUrl;
    std::vector<std::string> m_tipMessages;
    ProgressModel m_progress;
    bool m_movieReady = false;
    bool m_dictReady = false;

    // 1 from the end of Start until the window is destroyed or closed by its button.
    std::atomic<int> loadingWindowAlive{0};

    LoadingState state_ = LoadingState::kSetUp;
    std::string stopReason_;
    int servicePort_ = 0;
    bool retryOnTimer_ = false;
    std::vector<HeldRequest> heldRetries_;
};

}  // namespace loading

/*
 * Drives the loading stages in order. It starts the local resource service, fetches the start
 * parameters, then the checksum text. It downloads the dictionary and the movie only when the
 * local copies fail their check values, then hands over to the service. Each answer moves the tip
 * and a 0 to 1000 bar. A failed answer sets the bar back to its stage's position and resends the
 * request, either at once or on the next timer tick. OnResponsesReady and OnTimer run the HTTP
 * client's dispatch and then check whether both files are ready.
 */
#include "loading/loading_sequence.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include "app/request_kinds.h"
#include "config/files.h"
#include "fileserver/facade.h"
#include "http/curl_http_client.h"
#include "loading/checksum_text.h"
#include "loading/dict_zip.h"
#include "loading/loading_messages.h"
#include "loading/loading_urls.h"
#include "loading/start_params.h"
#include "orvex/log.h"
#include "platform/message_box.h"

namespace loading {
namespace {

// Bar positions after a failed answer, by stage.
constexpr int kRetryBarStage1 = 250;
constexpr int kRetryBarStage2 = 500;
constexpr int kRetryBarStage3 = 500;
constexpr int kRetryBarStage4 = 750;

// A file is current when it exists and the resource service's check value of it equals the one
// taken from the checksum text.
bool IsCurrent(const std::string& path, uint32_t expected) {
    return config::FileExists(path) &&
           fileserver::FileSrvCheckValue(path, nullptr, 0, false) == expected;
}

}  // namespace

CLoadingSequence::CLoadingSequence(app::IAppServices& app, ILoadingView& view)
    : app_(app), view_(view) {}

void CLoadingSequence::Start() {
    m_tipMessages = app_.Config().tipMessages;
    SetTip(TipCall::kInitial, true, 0, std::string());
    // The bar runs 0 to 1000 in steps of 250. Each answer in range steps it once, and so does each
    // local file found current.
    m_progress.SetRange(0, 1000);
    m_progress.SetStep(250);
    m_progress.SetPos(0);
    view_.OnProgressChanged(m_progress);
    StartService();
    // The window is marked alive only if the flag was 0.
    int closed = 0;
    loadingWindowAlive.compare_exchange_strong(closed, 1);
}

void CLoadingSequence::StartService() {
    int port = app_.Config().connectPort;
    // Without a service instance, the configured port is used as is. A port of zero or less ends
    // in kNoService with a message, and no request goes out.
    if (fileserver::FileSrvInstance() != nullptr) port = fileserver::FileSrvStart(port);
    if (port <= 0) {
        platform::ShowMessage(kBindPortFail, MessageCaption(app_.Config()));
        state_ = LoadingState::kNoService;
        stopReason_ = kBindPortFail;
        return;
    }
    servicePort_ = port;
    // The start URL carries the port FileSrvStart returned, not necessarily the configured one.
    m_startUrl = WithServicePort(m_startUrl, port);
    state_ = LoadingState::kLoading;
    app_.SendRequest(app::kRequestStartParameters, m_startUrl);
}

void CLoadingSequence::OnResponse(int kind, bool success, const uint8_t* body, size_t length,
                                  const std::string& url) {
    // Answers arriving after the window closed or was destroyed are ignored, as are kinds outside
    // the range handled here.
    if (loadingWindowAlive.load() == 0) return;
    if (kind < app::kRequestStartParameters || kind > app::kRequestMovie) return;
    // An empty body counts as a failure even when the transfer itself succeeded.
    const bool ok = success && body != nullptr && length > 0;
    // Tip and bar advance for every answer in range, failed ones included, before the stage
    // handler runs; a retry then sets the bar back. No case handles the notify answer.
    SetTip(TipCall::kProgress, ok, kind, url);
    StepBar();
    switch (kind) {
        case app::kRequestStartParameters:
            OnStartParams(ok, body, length, url);
            break;
        case app::kRequestChecksums:
            OnHashKey(ok, body, length, url);
            break;
        case app::kRequestHashDictZip:
            OnDictZip(ok, body, length, url);
            break;
        case app::kRequestMovie:
            OnMovieFile(ok, body, length, url);
            break;
    }
}

void CLoadingSequence::OnStartParams(bool ok, const uint8_t* body, size_t length,
                                     const std::string& url) {
    StartParams params;
    // A failed transfer is treated like a body without a root, so both are retried. A root with a
    // missing value stops loading with a message instead.
    const StartParamsResult parsed =
        ok ? ParseStartParams(body, length, params) : StartParamsResult::kNoRoot;
    if (parsed == StartParamsResult::kNoRoot) {
        Retry(app::kRequestStartParameters, kRetryBarStage1, url);
        return;
    }
    if (parsed == StartParamsResult::kMissingValue) {
        Stop(kXmlParamError, true);
        return;
    }
    // The checksum URL is built with JoinUrl from the CDN address the start parameters gave.
    app_.SendRequest(app::kRequestNotify, params.asynUrl);
    app_.SetCdnAddress(params.cdnUrl);
    app_.SetFlashVars(params.flashVars);
    app_.SendRequest(app::kRequestChecksums, JoinUrl(params.cdnUrl, app_.Config().hashkey) +
                                                 CacheBreaker(CacheBreakerTick()));
}

void CLoadingSequence::OnHashKey(bool ok, const uint8_t* body, size_t length,
                                 const std::string& url) {
    if (!ok) {
        Retry(app::kRequestChecksums, kRetryBarStage2, url);
        return;
    }
    Checksums checksums;
    // Unparsable checksum text stops loading without a message box, unlike the other stops.
    if (!ParseChecksumText(body, length, checksums)) {
        Stop("checksum text not understood: " + url, false);
        return;
    }
    CheckLocalFiles(checksums.movie, checksums.dict);
}

void CLoadingSequence::CheckLocalFiles(uint32_t movieCheck, uint32_t dictCheck) {
    const config::LauncherConfig& config = app_.Config();
    const std::string breaker = CacheBreaker(CacheBreakerTick());
    const std::string dir = app_.GetResourceDir();
    // A current file counts as its answer, so tip and bar advance exactly as they would after its
    // download.
    if (IsCurrent(dir + config.hashdicttxt, dictCheck)) {
        m_dictReady = true;
        SetTip(TipCall::kProgress, true, app::kRequestHashDictZip, std::string());
        StepBar();
    } else {
        app_.SendRequest(app::kRequestHashDictZip,
                         app_.GetCdnAddress() + config.hashdictzip + breaker);
    }
    if (IsCurrent(dir + config.swf, movieCheck)) {
        m_movieReady = true;
        SetTip(TipCall::kProgress, true, app::kRequestMovie, std::string());
        StepBar();
    } else {
        app_.SendRequest(app::kRequestMovie, app_.GetCdnAddress() + config.swf + breaker);
    }
}

void CLoadingSequence::OnDictZip(bool ok, const uint8_t* body, size_t length,
                                 const std::string& url) {
    if (!ok) {
        Retry(app::kRequestHashDictZip, kRetryBarStage3, url);
        return;
    }
    const std::string& name = app_.Config().hashdicttxt;
    std::vector<uint8_t> dict;
    // The item is looked up by the unzipped dictionary's file name and written under that same
    // name in the resource directory.
    switch (ExtractHashDict(body, length, name, dict)) {
        case DictZipResult::kOk:
            break;
        case DictZipResult::kNotFound:
            Stop(kHashDictNotFound, true);
            return;
        case DictZipResult::kNotArchive:
        case DictZipResult::kDamaged:
            // A damaged item would be written as a torn dictionary: refuse it as unreadable.
            Stop(kHashDictOpenZipFail, true);
            return;
    }
    // WriteDownload stops the sequence itself on failure, so the file stays not ready and no
    // hand-over happens.
    if (!WriteDownload(app_.GetResourceDir() + name, dict.data(), dict.size())) return;
    m_dictReady = true;
}

void CLoadingSequence::OnMovieFile(bool ok, const uint8_t* body, size_t length,
                                   const std::string& url) {
    if (!ok) {
        Retry(app::kRequestMovie, kRetryBarStage4, url);
        return;
    }
    if (!WriteDownload(app_.GetResourceDir() + app_.Config().swf, body, length)) return;
    m_movieReady = true;
}

// FileSrvWriteFile takes an int length, so bodies over INT_MAX are refused before the call. errno
// is cleared first so that a stale value is not reported when the write fails without setting it.
bool CLoadingSequence::WriteDownload(const std::string& path, const uint8_t* data, size_t length) {
    std::string reason = "the file is too large";
    if (length <= static_cast<size_t>(INT_MAX)) {
        errno = 0;
        if (fileserver::FileSrvWriteFile(path, data, static_cast<int>(length))) return true;
        const int error = errno;
        reason = error != 0 ? std::generic_category().message(error) : "write failed";
    }
    Stop("cannot write " + path + ": " + reason, true);
    return false;
}

void CLoadingSequence::Stop(const std::string& reason, bool showMessage) {
    orvex::LogMessage(orvex::kLogError, "loading stopped: %s", reason.c_str());
    // The first reason is kept. Only kLoading becomes kStopped, so kNoService, kCancelled and
    // kHandedOver stay as they are.
    if (stopReason_.empty()) stopReason_ = reason;
    if (state_ == LoadingState::kLoading) state_ = LoadingState::kStopped;
    if (showMessage) platform::ShowMessage(reason, MessageCaption(app_.Config()));
}

void CLoadingSequence::Retry(int kind, int barPosition, const std::string& url) {
    SetTip(TipCall::kRetry, false, kind, std::string());
    m_progress.SetPos(barPosition);
    view_.OnProgressChanged(m_progress);
    // Held retries wait for OnTimer, which sends all of them at once.
    if (retryOnTimer_) {
        heldRetries_.push_back({kind, url});
    } else {
        app_.SendRequest(kind, url);
    }
}

void CLoadingSequence::SetTip(TipCall call, bool success, int stage, const std::string& url) {
    m_tipText = loading::TipText(m_tipMessages, call, success, stage, url);
    view_.OnTipChanged(m_tipText);
}

void CLoadingSequence::StepBar() {
    m_progress.StepIt();
    view_.OnProgressChanged(m_progress);
}

// kStopped and kNoService are not excluded, so answers still pending after a stop keep being
// dispatched.
bool CLoadingSequence::Dispatching() const {
    // After the hand-over the service's worker is the one thread that dispatches.
    return state_ != LoadingState::kSetUp && state_ != LoadingState::kHandedOver &&
           state_ != LoadingState::kCancelled;
}

void CLoadingSequence::OnTimer() {
    if (!Dispatching()) return;
    std::vector<HeldRequest> held;
    // The list is swapped out first, so a retry failing during this tick's dispatch is held for
    // the next tick instead of being resent in the same pass.
    held.swap(heldRetries_);
    for (const HeldRequest& request : held) app_.SendRequest(request.kind, request.url);
    OnResponsesReady();
}

void CLoadingSequence::OnResponsesReady() {
    if (!Dispatching()) return;
    if (http::CCurlHttpClient* client = http::CCurlHttpClient::Existing()) {
        client->DispatchResponses();
    }
    CheckReady();
}

void CLoadingSequence::CheckReady() {
    if (!m_movieReady || !m_dictReady || !Dispatching()) return;
    const std::string dir = app_.GetResourceDir();
    const std::string dictPath = dir + app_.Config().hashdicttxt;
    // The state becomes kHandedOver before the service's worker starts, so this thread has stopped
    // dispatching before the worker begins.
    view_.StopTimer();
    state_ = LoadingState::kHandedOver;
    if (fileserver::FileSrvInstance() != nullptr) fileserver::FileSrvStartWorker();
    // A dictionary that fails to load is only logged; the hand-over goes on.
    if (!fileserver::FileSrvLoadHashDict(dictPath)) {
        orvex::LogMessage(orvex::kLogError, "cannot load the dictionary %s", dictPath.c_str());
    }
    fileserver::FileSrvSetLocalDir(dir);
    fileserver::FileSrvSetRemoteUrl(app_.GetCdnAddress());
    view_.Close();
    OnDestroy();
    app_.SetEnterGame();
}

void CLoadingSequence::OnCloseButton() {
    // Clearing the flag makes OnResponse ignore late answers. A finished hand-over keeps its state
    // rather than becoming kCancelled.
    loadingWindowAlive.store(0);
    if (state_ != LoadingState::kHandedOver) state_ = LoadingState::kCancelled;
}

void CLoadingSequence::OnDestroy() {
    int open = 1;
    loadingWindowAlive.compare_exchange_strong(open, 0);
    // Dropping the held retries leaves OnTimer nothing to resend.
    heldRetries_.clear();
}

}  // namespace loading

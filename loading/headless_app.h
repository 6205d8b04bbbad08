// CHeadlessApp: the application services the loading sequence needs, for running it
// without windows (the `load` tool, the tests and the benchmark). Requests go out
// through the process-wide HTTP client; answers of kinds 1 to 5 go to the loading
// sequence, kinds 6 and 7 (the self-update's) are dropped.
//
// Ownership: the caller owns the app, the configuration it reads and the sequence it
// routes to; all outlive every request sent (shut the resource service and the HTTP
// client down before destroying them).
// Threads: the setters and SendRequest belong to the thread that runs the sequence.
// OnHttpResponse runs on whichever thread dispatches the HTTP client's answers; the
// receiver is read there without a lock other than its atomic pointer.
#pragma once

#include <atomic>
#include <string>

#include "app/app_services.h"
#include "http/curl_http_request.h"

namespace loading {

class CLoadingSequence;

class CHeadlessApp : public http::CCObject, public app::IAppServices {
public:
    // `resourceDir` is made to end with '/'.
    CHeadlessApp(const config::LauncherConfig& config, const std::string& resourceDir);

    // Where answers of kinds 1 to 5 go; null drops them.
    void SetLoadingReceiver(CLoadingSequence* sequence) { receiver_.store(sequence); }

    const config::LauncherConfig& Config() const override { return config_; }
    void SendRequest(int kind, const std::string& url) override;
    void SetCdnAddress(const std::string& address) override;
    std::string GetCdnAddress() const override { return m_cdnAddress; }
    void SetFlashVars(const std::string& flashVars) override { m_flashVars = flashVars; }
    std::string GetFlashVars() const override { return m_flashVars; }
    std::string GetResourceDir() const override { return m_resourceDir; }
    void SetEnterGame() override { m_enterGame = true; }
    void SetRunUpdateOnExit() override {}

    bool EnterGame() const { return m_enterGame; }

    // Completion callback of every request sent.
    void OnHttpResponse(http::CCurlHttpResponse* response);

private:
    const config::LauncherConfig& config_;
    std::string m_resourceDir;
    std::string m_cdnAddress;
    std::string m_flashVars;
    bool m_enterGame = false;
    std::atomic<CLoadingSequence*> receiver_{nullptr};
};

}  // namespace loading

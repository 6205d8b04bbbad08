/*
 * Implements the windowless application services. Requests go out as in-memory GETs on the
 * process-wide HTTP client, with the request kind carried in the user value. The CDN address is
 * normalised before it reaches the resource service. Answers are routed by kind to the current
 * loading receiver.
 */
#include "loading/headless_app.h"

#include "app/request_kinds.h"
#include "fileserver/facade.h"
#include "fileserver/path_rules.h"
#include "http/curl_http_client.h"
#include "loading/loading_messages.h"
#include "loading/loading_sequence.h"
#include "orvex/log.h"
#include "platform/message_box.h"

namespace loading {

CHeadlessApp::CHeadlessApp(const config::LauncherConfig& config, const std::string& resourceDir)
    : config_(config), m_resourceDir(fileserver::WithTrailing(resourceDir, '/')) {}

void CHeadlessApp::SendRequest(int kind, const std::string& url) {
    auto* request = new http::CCurlHttpRequest();
    request->SetUrl(url);
    request->SetMethod(http::kHttpGet);
    request->SetSaveToFile(false);
    // OnHttpResponse reads this kind back from userValue to route the answer.
    request->SetUserData(std::string(), kind, 0, 0, 0);
    request->SetCallback(this, &CHeadlessApp::OnHttpResponse);
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    // The client keeps the request only when AddRequest returns zero; otherwise the request is
    // deleted here, and so is the one made when no client exists.
    if (client == nullptr || client->AddRequest(request) != 0) {
        delete request;
        orvex::LogMessage(orvex::kLogError, "request %d not queued: %s", kind, url.c_str());
    }
}

void CHeadlessApp::SetCdnAddress(const std::string& address) {
    // Addresses shorter than two characters show a message and leave the stored address unchanged.
    if (address.size() < 2) {
        platform::ShowMessage(kCdnAddressNill, MessageCaption(config_));
        return;
    }
    std::string stored = address;
    // The address always ends in exactly one '/': "cdn" and "cdn\" both become "cdn/", and "cdn/"
    // stays as it is.
    if (stored.back() == '\\') {
        stored.back() = '/';
    } else if (stored.back() != '/') {
        stored += '/';
    }
    m_cdnAddress = stored;
    fileserver::FileSrvSetRemoteUrl(stored);
}

void CHeadlessApp::OnHttpResponse(http::CCurlHttpResponse* response) {
    if (response == nullptr || response->request == nullptr) return;
    const int kind = response->request->userValue;
    CLoadingSequence* receiver = receiver_.load();
    // Update kinds are dropped, and so is every answer while no receiver is set.
    if (app::IsUpdateRequest(kind) || receiver == nullptr) return;
    size_t length = 0;
    const uint8_t* body = response->GetBody(length);
    receiver->OnResponse(kind, response->success, body, length, response->request->GetUrl());
}

}  // namespace loading

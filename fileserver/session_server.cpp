/*
 * Accepts connections as CSessionClient objects, runs them on the worker thread and routes
 * download results back to them by client id rather than by pointer. A connection may be gone when
 * its download ends: RunClients keeps a closed one listed for kRetentionMs and then destroys it.
 * The first download request hooks the HTTP client so that a finished response wakes the worker,
 * and Run then dispatches responses to OnRemoteFile. verified_ remembers cached files whose CRC
 * has already matched.
 */
#include "fileserver/session_server.h"

#include "fileserver/path_rules.h"
#include "fileserver/protocol_constants.h"
#include "orvex/clock.h"
#include "orvex/log.h"

namespace fileserver {

CSessionServer::CSessionServer() : allowedOrigins_{kPlayerOrigin} { serviceName = "会话"; }

CSessionServer::~CSessionServer() {
    // Connections and threads call back into this class: end them while it exists.
    Shutdown();
}

orvex::inet::socket::CCustomServerClientSocket* CSessionServer::CreateClientSocket(
    int fd, const sockaddr_in& peer) {
    auto* client = new CSessionClient(this);
    client->AttachAccepted(fd, &peer);
    // Ids count up from 1. A download answer finds its connection by this id, so each connection
    // needs its own.
    client->id = nextClientId++;
    std::lock_guard<std::mutex> guard(defaultsLock_);
    // SetLocalDir and SetResourceUrl add the trailing '/' to the copied defaults.
    if (!defaultResourceUrl_.empty()) client->SetResourceUrl(defaultResourceUrl_);
    if (!defaultLocalDir_.empty()) client->SetLocalDir(defaultLocalDir_);
    return client;
}

void CSessionServer::SetDefaultLocalDir(const std::string& dir) {
    std::lock_guard<std::mutex> guard(defaultsLock_);
    defaultLocalDir_ = dir;
}

void CSessionServer::SetDefaultResourceUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(defaultsLock_);
    defaultResourceUrl_ = url;
}

std::string CSessionServer::DefaultLocalDir() {
    std::lock_guard<std::mutex> guard(defaultsLock_);
    return defaultLocalDir_;
}

void CSessionServer::SetAllowedOrigins(std::vector<std::string> origins) {
    allowedOrigins_ = std::move(origins);
}

bool CSessionServer::IsVerified(const std::string& path, const VerifiedFile& file) const {
    const auto found = verified_.find(path);
    return found != verified_.end() && found->second == file;
}

void CSessionServer::MarkVerified(const std::string& path, const VerifiedFile& file) {
    // Bounded: a game touches a few thousand files; start over rather than grow.
    if (verified_.size() >= 65536) verified_.clear();
    verified_[path] = file;
}

void CSessionServer::Run() {
    CCustomServerSocket::Run();
    // Responses are dispatched after the clients have run in this pass, so OnRemoteFile runs on
    // the worker thread.
    if (http::CCurlHttpClient* client = http::CCurlHttpClient::Existing()) {
        client->DispatchResponses();
    }
}

void CSessionServer::OnWorkThreadStop() {
    // The hook is cleared only while the client it was set on is still the one Existing returns.
    // Forgetting the pointer makes the next request hook again.
    if (hookedClient_ != nullptr && http::CCurlHttpClient::Existing() == hookedClient_) {
        hookedClient_->SetResponseReadyHook(nullptr, nullptr);
    }
    hookedClient_ = nullptr;
}

void CSessionServer::RunClients() {
    const uint64_t now = orvex::CurrentTick();
    clients.Flush();
    // Walking backwards lets RemoveClientAt(i) drop an entry without skipping the next one.
    for (int i = clients.count - 1; i >= 0; --i) {
        auto* client = static_cast<CSessionClient*>(clients.items[i]);
        client->Run();
        // A connection closed at tick 1,000,000 is destroyed on the first pass at or after tick
        // 1,300,000.
        if (!client->connected && now - client->disconnectTick >= kRetentionMs) {
            RemoveClientAt(i);
            DestroyClientSocket(client);
        }
    }
}

void CSessionServer::RequestRemoteFile(const std::string& url, const std::string& localPath,
                                       int clientId, const std::string& tag, int a, int b, int c) {
    http::CCurlHttpClient* http = http::CCurlHttpClient::Instance();
    if (http == nullptr) return;
    // The hook is installed once per HTTP client instance, not once per request.
    if (http != hookedClient_) {
        // A finished download wakes the worker, which answers it in its next pass.
        http->SetResponseReadyHook(
            [](void* server) { static_cast<CSessionServer*>(server)->Wake(); }, this);
        hookedClient_ = http;
    }
    auto* request = new http::CCurlHttpRequest();
    request->SetUrl(url);
    request->SetMethod(http::kHttpGet);
    request->localPath = localPath;
    // With an empty localPath the body is only returned to the client and not written to disk.
    request->SetSaveToFile(!localPath.empty());
    // The tag, client id and a, b, c travel with the request and are read back in OnRemoteFile to
    // address the reply.
    request->SetUserData(tag, clientId, a, b, c);
    request->SetCallback(this, &CSessionServer::OnRemoteFile);
    if (http->AddRequest(request) != 0) {
        // The client is not running (start-up or exit): nothing would ever
        // answer, so answer the failure now.
        delete request;
        for (int i = clients.count - 1; i >= 0; --i) {
            auto* client = static_cast<CSessionClient*>(clients.items[i]);
            if (client->connected && client->id == clientId) {
                client->SendFileReply(true, localPath, url, nullptr, 0, tag, a, b, c);
                break;
            }
        }
    }
}

void CSessionServer::OnRemoteFile(http::CCurlHttpResponse* response) {
    const http::CCurlHttpRequest* request = response ? response->GetRequest() : nullptr;
    if (request == nullptr) return;
    for (int i = clients.count - 1; i >= 0; --i) {
        auto* client = static_cast<CSessionClient*>(clients.items[i]);
        // A response for a connection that has closed or been removed matches nothing and is
        // dropped without a reply.
        if (!client->connected || client->id != request->userValue) continue;
        size_t size = 0;
        const uint8_t* body = response->GetBody(size);
        client->SendFileReply(!response->IsSuccess(), request->localPath, request->url, body,
                              static_cast<int>(size), request->userTag, request->userParam1,
                              request->userParam2, request->userParam3);
        return;
    }
}

}  // namespace fileserver

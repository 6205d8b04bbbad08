// CSessionServer: the local resource service's server. It creates a
// CSessionClient for every accepted connection, runs them on its worker
// thread, keeps closed connections for five minutes, answers finished
// downloads in each pass and holds the defaults every new connection starts
// with.
//
// The service facade owns the one instance. The setters belong to the thread
// that owns it (before connections arrive); CreateClientSocket runs on the
// accept thread; everything else on the worker thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileserver/session_client.h"
#include "http/curl_http_client.h"
#include "orvex/inet/server_socket.h"

namespace fileserver {

// CCObject comes first so that the download callback, a member function called
// through a CCObject pointer, needs no pointer adjustment.
class CSessionServer : public http::CCObject, public orvex::inet::socket::CCustomServerSocket {
public:
    // A closed connection stays listed (and answers nothing) this long.
    static constexpr uint64_t kRetentionMs = 300000;

    CSessionServer();
    ~CSessionServer() override;

    orvex::inet::socket::CCustomServerClientSocket* CreateClientSocket(
        int fd, const sockaddr_in& peer) override;
    void Run() override;
    void RunClients() override;
    void OnWorkThreadStop() override;

    // Queues the download of `url`; its answer goes to connection `clientId`.
    // An empty `localPath` fetches without caching.
    void RequestRemoteFile(const std::string& url, const std::string& localPath, int clientId,
                           const std::string& tag, int a, int b, int c);
    // Download callback, run by DispatchResponses on the worker thread.
    void OnRemoteFile(http::CCurlHttpResponse* response);

    void SetDefaultLocalDir(const std::string& dir);
    void SetDefaultResourceUrl(const std::string& url);
    // Set before the service starts; the worker reads the list afterwards.
    void SetAllowedOrigins(std::vector<std::string> origins);
    std::string DefaultLocalDir();
    const std::vector<std::string>& AllowedOrigins() const { return allowedOrigins_; }

    // The identity of a cached file whose CRC matched the index, so that the
    // next request for the same unchanged file skips the CRC pass. Worker
    // thread only.
    struct VerifiedFile {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0;
        uint32_t value = 0;
        bool operator==(const VerifiedFile& other) const {
            return device == other.device && inode == other.inode && size == other.size &&
                   modifiedNs == other.modifiedNs && value == other.value;
        }
    };
    bool IsVerified(const std::string& path, const VerifiedFile& file) const;
    void MarkVerified(const std::string& path, const VerifiedFile& file);

    int nextClientId = 1;

private:
    std::mutex defaultsLock_;  // the defaults are written by the owner, read by the accept thread
    std::string defaultLocalDir_;
    std::string defaultResourceUrl_;
    std::vector<std::string> allowedOrigins_;
    std::unordered_map<std::string, VerifiedFile> verified_;
    // The HTTP client that wakes the worker when a download ends (worker thread).
    http::CCurlHttpClient* hookedClient_ = nullptr;
};

}  // namespace fileserver

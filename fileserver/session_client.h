// CSessionClient: one game movie's connection to the local resource service.
//
// It takes the two messages a movie sends: set addresses (type 1: the local
// cache directory and the resource base URL for this connection) and get file
// (type 2: answered from the cache when the cached copy matches the resource
// index, otherwise downloaded through the server, answered and cached).
//
// Owned by CSessionServer; runs on the server's worker thread. SendFileReply
// is called by the server's download callback on that same thread.
#pragma once

#include <cstdint>
#include <string>

#include "fileserver/kd_client_socket.h"

namespace fileserver {

class CSessionServer;

class CSessionClient : public CCustomKdServerClientSocket {
public:
    // Longest resource name and tag a get-file request may carry.
    static constexpr int kMaxNameBytes = 127;
    // A local path longer than this many UTF-16 units (with its terminator) is refused.
    static constexpr size_t kMaxPathUnits = 128;
    static constexpr size_t kMaxUrlBytes = 255;
    static constexpr uint64_t kTrimPeriodMs = 60000;

    explicit CSessionClient(CSessionServer* owner);

    void OnDisconnected() override;
    void OnRun() override;
    void OnRecvPacket(uint8_t type, orvex::CDataPacket& body) override;
    bool CheckFirstPacket(const uint8_t* bytes) override;
    void OnVerified() override;
    const std::vector<std::string>& AllowedOrigins() override;

    // The directory ends with '/', the URL with '/', unless empty.
    void SetLocalDir(const std::string& dir);
    void SetResourceUrl(const std::string& url);

    // A packet with the frame header in place and the type written.
    orvex::CDataPacket* BeginMessage(uint8_t type);
    // Fills in the payload length and queues the frame.
    void FinishMessage(orvex::CDataPacket* packet);

    void HandleSetAddresses(orvex::CDataPacket& body);
    void HandleGetFile(orvex::CDataPacket& body);
    void SendFileReply(bool failed, const std::string& localPath, const std::string& url,
                       const uint8_t* data, int size, const std::string& tag, int a, int b, int c);

    int id = 0;
    CSessionServer* server;
    uint64_t disconnectTick = 0;
    uint64_t nextTrimTick = 0;
    std::string localDir;
    std::string resourceUrl;

private:
    // Answers from the cached file when it matches the index; false when the
    // file is missing or not current (nothing is queued then).
    bool ServeFromCache(const std::string& name, const std::string& localPath,
                        const std::string& tag, int a, int b, int c);
};

}  // namespace fileserver

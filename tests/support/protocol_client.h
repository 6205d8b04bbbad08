// A game client for tests: speaks the resource service's protocol over raw
// TCP or over WebSocket to a service on 127.0.0.1. Test threads only; one
// object per connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A file reply (type 2) as the service sends it.
struct FileReply {
    int32_t a = 0, b = 0, c = 0;
    std::string tag;
    bool failed = false;
    int32_t size = 0;
    std::vector<uint8_t> data;  // failed = false
    std::string url;            // failed = true
};

// Frame and message builders (payload = type byte + body).
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload);
std::vector<uint8_t> GetFileMessage(int32_t a, int32_t b, int32_t c, const std::string& tag,
                                    const std::string& name);
std::vector<uint8_t> SetAddressesMessage(const std::string& dir, const std::string& url);
void AppendString(std::vector<uint8_t>& out, const std::string& text);

class ProtocolClient {
public:
    ~ProtocolClient();

    // Raw TCP connection; false when it cannot connect.
    bool Connect(int port);
    // WebSocket connection: sends the upgrade request with `origin` (none when
    // empty) and reads the answer's status line into `status`. True on 101.
    bool ConnectWebSocket(int port, const std::string& origin, std::string* status = nullptr,
                          const std::string& host = "127.0.0.1");

    // Sends bytes as they are (inside one binary message over WebSocket).
    bool Send(const std::vector<uint8_t>& bytes);
    bool Send(const std::string& bytes) {
        return Send(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Sends the check bytes.
    bool Verify();

    // Reads exactly n bytes of the carried stream; nullopt on close or time-out.
    std::optional<std::vector<uint8_t>> Read(size_t n, int timeoutMs = 5000);
    // Reads one frame and decodes it as a file reply.
    std::optional<FileReply> ReadFileReply(int timeoutMs = 5000);
    // True when the service closes the connection within the time, with
    // nothing (or only what `received` returns) sent before.
    bool WaitClosed(int timeoutMs = 5000, std::vector<uint8_t>* received = nullptr);

    // Raw socket access for WebSocket tests that build frames by hand.
    bool SendRawBytes(const std::vector<uint8_t>& bytes);
    std::optional<std::vector<uint8_t>> ReadRaw(size_t n, int timeoutMs = 5000);
    int fd() const { return fd_; }
    void Close();

private:
    // Fills `stream_` until it holds n bytes.
    bool Fill(size_t n, int timeoutMs);
    bool ReadWebSocketFrame(int timeoutMs);

    int fd_ = -1;
    bool webSocket_ = false;
    std::vector<uint8_t> raw_;     // bytes received from the socket, not yet decoded
    std::vector<uint8_t> stream_;  // the carried byte stream
};

// A masked client frame (RFC 6455) with the given opcode and payload.
std::vector<uint8_t> ClientFrame(uint8_t opcode, const std::vector<uint8_t>& payload,
                                 bool fin = true);

}  // namespace testsupport

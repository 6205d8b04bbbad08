// The WebSocket carriage of the resource service (RFC 6455, server side): the
// movie player tunnels the movie's TCP socket over WebSocket, so the same byte
// stream arrives as the payload of binary messages.
//
// Pure functions and a small decoder with no I/O: the connection feeds them
// bytes and queues what they produce. One connection's decoder belongs to its
// worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileserver::websocket {

// Outcome of reading an HTTP upgrade request from the start of a buffer.
struct UpgradeRequest {
    enum class State { kIncomplete, kAccepted, kRefused };
    State state = State::kIncomplete;
    size_t consumed = 0;  // bytes of the request, headers included
    std::string key;      // Sec-WebSocket-Key
    std::string origin;   // Origin, "" when absent
    std::string reason;   // why it was refused
};

// Requests longer than this are refused rather than buffered.
inline constexpr size_t kMaxRequestBytes = 8192;

// Reads the request in [data, data + size). Refused: not a GET, no valid
// upgrade to WebSocket version 13, a Host that is not a loopback name or
// address, or an Origin not in `allowedOrigins`.
UpgradeRequest ParseUpgradeRequest(const uint8_t* data, size_t size,
                                   const std::vector<std::string>& allowedOrigins);

// The "101 Switching Protocols" answer for a request's key.
std::string HandshakeResponse(const std::string& key);
// The answer to a refused request: 403 (or 400 for a malformed one), closing.
std::string RefusalResponse(int status);

// Sec-WebSocket-Accept for a key: base64 of the SHA-1 of key + RFC GUID.
std::string AcceptValue(const std::string& key);

enum Opcode : uint8_t {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

// Header of an unmasked server frame (FIN set) carrying `payloadLength` bytes.
std::vector<uint8_t> FrameHeader(Opcode opcode, uint64_t payloadLength);

// Decodes client frames. Data frames (binary, and the continuations of a
// fragmented binary message) append their unmasked payload to `stream`;
// control frames are reported for the connection to answer.
class FrameDecoder {
public:
    // Frames larger than this are refused (close code 1009).
    static constexpr uint64_t kMaxFramePayload = 16u << 20;

    struct Result {
        size_t consumed = 0;                      // whole frames taken from the input
        std::vector<std::vector<uint8_t>> pings;  // payloads to answer with pongs
        bool closeReceived = false;               // the peer asked to close
        uint16_t closeCode = 0;                   // code to close with; 0 = no close
    };

    // Decodes as many whole frames from [data, data + size) as are there.
    // After a protocol fault `closeCode` names it and nothing more is decoded.
    Result Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& stream);

private:
    bool inFragmentedMessage_ = false;
    bool failed_ = false;
};

}  // namespace fileserver::websocket

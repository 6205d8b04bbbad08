// CCustomKdServerClientSocket: one game-client connection's framing.
//
// The first bytes decide what the connection carries: exactly 23 bytes are
// the movie player's socket policy request (answered with the policy text);
// four check bytes open the framed protocol (greeting, then frames of mark,
// length and payload in both directions); an HTTP GET with a valid WebSocket
// upgrade switches the connection to the WebSocket carriage, after which the
// same byte stream travels in binary messages. Garbage between frames is
// skipped up to the next frame mark.
//
// Owned by the server; runs on the server's worker thread only, except that
// packets may be queued from any thread (see CSendPacketPool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileserver/websocket.h"
#include "orvex/inet/server_socket.h"
#include "orvex/packet/data_packet.h"

namespace fileserver {

class CCustomKdServerClientSocket : public orvex::inet::socket::CCustomServerClientSocket {
public:
    using RecvBuffer = orvex::inet::socket::RecvBuffer;

    ~CCustomKdServerClientSocket() override;

    // A frame of `type` with its body in `body` (positioned after the type).
    virtual void OnRecvPacket(uint8_t type, orvex::CDataPacket& body) = 0;
    virtual bool CheckFirstPacket(const uint8_t* bytes) = 0;
    virtual void OnVerified() {}
    // Origins that may open the WebSocket carriage.
    virtual const std::vector<std::string>& AllowedOrigins() = 0;

    void ProcessRecvBuffer(RecvBuffer& buffer) override;
    void Disconnected() override;
    void OnRun() override;

    // Queues a finished packet for the client, inside a binary WebSocket
    // message when the connection carries WebSocket. Any thread.
    void QueueOutgoing(orvex::CDataPacket* packet);
    bool IsWebSocket() const { return carriage_ == Carriage::kWebSocket; }

    bool verified = false;
    std::string clientLabel;

protected:
    // Policy, check bytes and frames over `stream`, consuming what it can.
    void ProcessStream(RecvBuffer& stream);

private:
    enum class Carriage { kUndecided, kRaw, kWebSocket };

    void ProcessHandshake(RecvBuffer& buffer);
    void ProcessWebSocket(RecvBuffer& buffer);
    // Queues raw bytes, outside any WebSocket framing.
    void QueueRaw(const void* data, size_t length);
    void QueueControlFrame(websocket::Opcode opcode, const std::vector<uint8_t>& payload);
    // Sends what is queued, then closes the connection.
    void CloseAfterSend();

    Carriage carriage_ = Carriage::kUndecided;
    websocket::FrameDecoder decoder_;
    std::vector<uint8_t> wsStream_;  // unwrapped bytes not yet consumed
    RecvBuffer wsView_;              // the framing's view of wsStream_
    bool closeAfterSend_ = false;
};

}  // namespace fileserver

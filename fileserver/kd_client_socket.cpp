/*
 * Decides for each connection whether bytes arrive raw or inside WebSocket messages, and feeds
 * both into one frame parser. ProcessRecvBuffer routes each receive: "GET " on an undecided,
 * unverified connection goes to ProcessHandshake, a WebSocket connection to ProcessWebSocket,
 * anything else to ProcessStream. ProcessWebSocket unwraps message payloads into wsStream_ and
 * runs ProcessStream over a view of them, so the policy answer, check bytes and frames behave the
 * same on both carriages. Outgoing packets pass through QueueOutgoing. Once closeAfterSend_ is
 * set, input is discarded and OnRun closes after the send queue drains.
 */
#include "fileserver/kd_client_socket.h"

#include <algorithm>
#include <cstring>

#include "fileserver/protocol_constants.h"
#include "orvex/log.h"

namespace fileserver {
namespace {

uint32_t ReadU32(const uint8_t* p) {
    // Assembled byte by byte as little-endian, so the result does not depend on the host's byte
    // order.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The frame mark as it appears on the wire, low byte first; the assert ties it to kFrameMark.
constexpr uint8_t kMarkBytes[4] = {0xFF, 0xCC, 0xEE, 0xCC};
static_assert(kFrameMark == 0xCCEECCFFu, "the mark bytes spell the frame mark");

}  // namespace

CCustomKdServerClientSocket::~CCustomKdServerClientSocket() {
    // Close here, while Disconnected still reaches the overrides of this class.
    if (handle >= 0) Close();
}

void CCustomKdServerClientSocket::Disconnected() {
    CCustomServerClientSocket::Disconnected();
    // Cleared so that nothing of the ended connection's check or pending close carries over if
    // this object serves another.
    verified = false;
    clientLabel.clear();
    closeAfterSend_ = false;
}

void CCustomKdServerClientSocket::OnRun() {
    // Closing waits for an empty queue, so the last answer, such as a refusal or a close frame,
    // goes out first.
    if (closeAfterSend_ && connected && !HasPendingSend()) Close();
}

void CCustomKdServerClientSocket::QueueRaw(const void* data, size_t length) {
    orvex::CDataPacket* packet = AllocPacket();
    packet->Clear();
    packet->WriteBytes(data, static_cast<int>(length));
    QueuePacket(packet);
}

void CCustomKdServerClientSocket::QueueOutgoing(orvex::CDataPacket* packet) {
    // Raw connections send the packet as it is, and an empty packet is never wrapped.
    if (carriage_ != Carriage::kWebSocket || packet->Size() == 0) {
        QueuePacket(packet);
        return;
    }
    // One binary message per packet; the header goes in front of a copy.
    const auto header = websocket::FrameHeader(websocket::kBinary, packet->Size());
    orvex::CDataPacket* framed = AllocPacket();
    framed->Clear();
    framed->WriteBytes(header.data(), static_cast<int>(header.size()));
    framed->WriteBytes(packet->begin, packet->Size());
    packet->Clear();
    QueuePacket(packet);  // an empty packet goes back to the free list
    QueuePacket(framed);
}

void CCustomKdServerClientSocket::QueueControlFrame(websocket::Opcode opcode,
                                                    const std::vector<uint8_t>& payload) {
    auto frame = websocket::FrameHeader(opcode, payload.size());
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Sent through QueueRaw so the already framed bytes are not wrapped a second time.
    QueueRaw(frame.data(), frame.size());
}

void CCustomKdServerClientSocket::CloseAfterSend() { closeAfterSend_ = true; }

void CCustomKdServerClientSocket::ProcessRecvBuffer(RecvBuffer& buffer) {
    // After a close is decided, further input goes to the base class to be discarded.
    // SwapRecvBuffers runs on every path.
    if (!connected || closeAfterSend_) {
        CCustomServerClientSocket::ProcessRecvBuffer(buffer);  // discard
        SwapRecvBuffers();
        return;
    }
    if (buffer.Unconsumed() > 0) {
        // Only an undecided, unverified connection can start a handshake; after that "GET " is
        // ordinary stream bytes.
        if (carriage_ == Carriage::kUndecided && !verified && buffer.Unconsumed() >= 4 &&
            std::memcmp(buffer.readPos, "GET ", 4) == 0) {
            ProcessHandshake(buffer);
        } else if (carriage_ == Carriage::kWebSocket) {
            ProcessWebSocket(buffer);
        } else {
            ProcessStream(buffer);
        }
    }
    SwapRecvBuffers();
}

void CCustomKdServerClientSocket::ProcessHandshake(RecvBuffer& buffer) {
    const auto request = websocket::ParseUpgradeRequest(
        buffer.readPos, static_cast<size_t>(buffer.Unconsumed()), AllowedOrigins());
    switch (request.state) {
        case websocket::UpgradeRequest::State::kIncomplete:
            return;  // the rest of the headers comes with a later receive
        case websocket::UpgradeRequest::State::kRefused: {
            orvex::LogMessage(orvex::kLogError, "websocket upgrade from %s refused: %s",
                              peerAddressText.c_str(), request.reason.c_str());
            buffer.readPos += request.consumed;
            // A reason starting with "origin" or "Host" gets 403, any other refusal 400.
            const int status =
                request.reason.rfind("origin", 0) == 0 || request.reason.rfind("Host", 0) == 0
                    ? 403
                    : 400;
            const std::string answer = websocket::RefusalResponse(status);
            QueueRaw(answer.data(), answer.size());
            CloseAfterSend();
            return;
        }
        case websocket::UpgradeRequest::State::kAccepted: {
            buffer.readPos += request.consumed;
            const std::string answer = websocket::HandshakeResponse(request.key);
            QueueRaw(answer.data(), answer.size());
            carriage_ = Carriage::kWebSocket;
            orvex::LogMessage(orvex::kLogInfo, "websocket client from %s, origin %s",
                              peerAddressText.c_str(), request.origin.c_str());
            // Bytes after the headers already belong to WebSocket frames and are decoded now under
            // the new carriage.
            if (buffer.Unconsumed() > 0) ProcessWebSocket(buffer);
            return;
        }
    }
}

void CCustomKdServerClientSocket::ProcessWebSocket(RecvBuffer& buffer) {
    // The decoder appends unmasked payload bytes to wsStream_ and reports pings and any close;
    // each ping is answered with a pong carrying the same payload.
    const auto result =
        decoder_.Decode(buffer.readPos, static_cast<size_t>(buffer.Unconsumed()), wsStream_);
    buffer.readPos += result.consumed;
    for (const auto& ping : result.pings) QueueControlFrame(websocket::kPong, ping);

    if (!wsStream_.empty()) {
        // Run the framing over the unwrapped bytes, then keep what it left.
        wsView_.data = wsStream_.data();
        wsView_.readPos = wsView_.data;
        wsView_.length = static_cast<int>(wsStream_.size());
        wsView_.allocated = wsView_.length;
        ProcessStream(wsView_);
        // ProcessStream may close the connection, and the erase is skipped then. Example: if it
        // consumed 12 of 20 held bytes, the last 8 stay for the next message.
        if (connected) {
            wsStream_.erase(wsStream_.begin(),
                            wsStream_.begin() + (wsView_.readPos - wsView_.data));
        }
        wsView_ = RecvBuffer{};
    }
    if (result.closeCode != 0 && connected) {
        if (!result.closeReceived) {
            orvex::LogMessage(orvex::kLogError, "%s websocket protocol fault, closing with %u",
                              clientLabel.empty() ? peerAddressText.c_str() : clientLabel.c_str(),
                              result.closeCode);
        }
        // A close from the client is answered with 1000, and a decoder fault sends its own code.
        // The code goes big-endian: 1000 becomes 0x03, 0xE8.
        const uint16_t code = result.closeReceived ? 1000 : result.closeCode;
        QueueControlFrame(websocket::kClose,
                          {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)});
        CloseAfterSend();
    }
}

void CCustomKdServerClientSocket::ProcessStream(RecvBuffer& stream) {
    if (!verified) {
        const int held = stream.Unconsumed();
        // The policy request is recognised only when the held bytes are exactly that long; more
        // bytes in the same receive go to the check path instead.
        if (held == kPolicyRequestSize) {
            orvex::LogMessage(orvex::kLogInfo, "Send policy datasize= %d", kPolicyRequestSize);
            orvex::CDataPacket* packet = AllocPacket();
            packet->Clear();
            packet->WriteString(kPolicyText);
            QueueOutgoing(packet);
            stream.readPos += kPolicyRequestSize;
            if (carriage_ == Carriage::kUndecided) carriage_ = Carriage::kRaw;
            return;
        }
        // Fewer than four bytes: wait for more.
        if (held < 4) return;
        if (!CheckFirstPacket(stream.readPos)) {
            orvex::LogMessage(orvex::kLogInfo, "check 失败，关闭");
            Close();
            return;
        }
        verified = true;
        clientLabel = "Swf Client";
        if (carriage_ == Carriage::kUndecided) carriage_ = Carriage::kRaw;
        // The four check bytes are consumed, and frames may follow in the same stream.
        stream.readPos += 4;
        OnVerified();
    }

    uint8_t* const end = stream.data + stream.length;
    // connected is tested again on each pass because OnRecvPacket or a close below can end the
    // connection.
    while (connected && end - stream.readPos >= kFrameHeaderSize) {
        if (std::memcmp(stream.readPos, kMarkBytes, 4) != 0) {
            // The search starts one byte on, so the mismatching byte at readPos is always skipped.
            uint8_t* found = std::search(stream.readPos + 1, end, kMarkBytes, kMarkBytes + 4);
            if (found == end) {
                // Keep the last three bytes: they may be the start of a mark.
                stream.readPos = end - 3;
                orvex::LogMessage(orvex::kLogError,
                                  "%s recv invalid server data, proto header can not be found",
                                  clientLabel.c_str());
                return;
            }
            orvex::LogMessage(orvex::kLogError,
                              "%s recv invalid server data, proto header refound after %d bytes",
                              clientLabel.c_str(), static_cast<int>(found - stream.readPos));
            stream.readPos = found;
            continue;
        }
        const uint32_t length = ReadU32(stream.readPos + 4);
        // An oversized length closes the connection instead of waiting for that much payload.
        if (length > kMaxFramePayload) {
            orvex::LogMessage(orvex::kLogError,
                              "%s recv invalid server packet, packet size too large(%u)",
                              clientLabel.c_str(), length);
            Close();
            return;
        }
        // An incomplete payload stays unconsumed until more bytes arrive.
        if (length > static_cast<uint32_t>(end - stream.readPos - kFrameHeaderSize)) break;
        const uint8_t* payload = stream.readPos + kFrameHeaderSize;
        stream.readPos += kFrameHeaderSize + length;
        // A zero-length frame has no type byte; it is consumed, logged and skipped.
        if (length == 0) {
            orvex::LogMessage(orvex::kLogError,
                              "%s recv invalid server packet, packet size to few(%d)",
                              clientLabel.c_str(), 0);
            continue;
        }
        orvex::CDataPacket view = orvex::CDataPacket::View(payload, static_cast<int>(length));
        // The first payload byte is the type, and the handler gets the view positioned after it.
        const uint8_t type = view.ReadByte();
        OnRecvPacket(type, view);
    }
}

}  // namespace fileserver

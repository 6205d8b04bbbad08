/*
 * Speaks the file server's framed binary protocol from the test side, either over a plain TCP
 * socket or inside WebSocket binary frames after an HTTP upgrade. The free functions build
 * messages from little-endian 32-bit fields and length-prefixed, NUL-terminated strings, wrapped
 * in a frame of marker and payload length, or in masked client WebSocket frames. ProtocolClient
 * keeps two buffers. raw_ holds socket bytes not yet taken, and stream_ holds protocol bytes,
 * which Fill moves out of raw_, unwrapping WebSocket frames after a successful handshake. Read and
 * ReadFileReply take from stream_, and Connect or ConnectWebSocket must succeed before any send or
 * read.
 */
#include "tests/support/protocol_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "fileserver/protocol_constants.h"

namespace testsupport {
namespace {

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// A two-byte little-endian length, the text, then a 0 that the length does not count; "ab" becomes
// 02 00 61 62 00.
void AppendString(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The length field counts only the payload, not the 8-byte marker and length header.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    AppendU32(out, fileserver::kFrameMark);
    AppendU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A kMessageGetFile byte, then a, b and c as raw 32-bit patterns, then tag and name; ReadFileReply
// parses replies with the same leading fields.
std::vector<uint8_t> GetFileMessage(int32_t a, int32_t b, int32_t c, const std::string& tag,
                                    const std::string& name) {
    std::vector<uint8_t> payload{fileserver::kMessageGetFile};
    AppendU32(payload, static_cast<uint32_t>(a));
    AppendU32(payload, static_cast<uint32_t>(b));
    AppendU32(payload, static_cast<uint32_t>(c));
    AppendString(payload, tag);
    AppendString(payload, name);
    return Frame(payload);
}

std::vector<uint8_t> SetAddressesMessage(const std::string& dir, const std::string& url) {
    std::vector<uint8_t> payload{fileserver::kMessageSetAddresses};
    AppendString(payload, dir);
    AppendString(payload, url);
    return Frame(payload);
}

// The first byte holds the FIN bit (0x80) and the opcode. The second byte always sets the mask
// bit, and the length takes one of three forms: under 126 inline, 126 plus 16 bits, or 127 plus 64
// bits, both big-endian. For example, 300 bytes give FE 01 2C.
std::vector<uint8_t> ClientFrame(uint8_t opcode, const std::vector<uint8_t>& payload, bool fin) {
    std::vector<uint8_t> out{static_cast<uint8_t>((fin ? 0x80 : 0) | opcode)};
    const uint64_t n = payload.size();
    if (n < 126) {
        out.push_back(static_cast<uint8_t>(0x80 | n));
    } else if (n <= 0xFFFF) {
        out.push_back(0x80 | 126);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(n >> shift));
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    out.insert(out.end(), mask, mask + 4);
    // Each payload byte is XORed with the mask byte at position i % 4.
    for (size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i % 4]);
    return out;
}

ProtocolClient::~ProtocolClient() { Close(); }

void ProtocolClient::Close() {
    // Setting fd_ to -1 lets Close run again without closing any descriptor twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ProtocolClient::Connect(int port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed and fd_ is left at -1.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool ProtocolClient::ConnectWebSocket(int port, const std::string& origin, std::string* status,
                                      const std::string& host) {
    if (!Connect(port)) return false;
    std::string request = "GET /resource HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    // The Origin header is omitted entirely when origin is empty.
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    request += "\r\n";
    if (!SendRawBytes(std::vector<uint8_t>(request.begin(), request.end()))) return false;
    // Read the answer's head.
    std::string head;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Reads one byte at a time, so any bytes the server sent after the blank line stay in raw_ for
    // the frame reader.
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto byte = ReadRaw(1, Remaining(deadline));
        if (!byte) break;
        head.push_back(static_cast<char>((*byte)[0]));
    }
    // status receives the first line even when the handshake fails; it is empty when nothing
    // arrived.
    if (status) *status = head.substr(0, head.find("\r\n"));
    // rfind with position 0 is a prefix test.
    if (head.rfind("HTTP/1.1 101", 0) != 0) return false;
    // The key above is the RFC's sample, whose accept value is known.
    if (head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") == std::string::npos) {
        return false;
    }
    // From here on, Send wraps payloads in frames and Fill unwraps them.
    webSocket_ = true;
    return true;
}

bool ProtocolClient::SendRawBytes(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A zero or negative result from send ends the attempt; MSG_NOSIGNAL keeps a closed peer
        // from raising SIGPIPE.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ProtocolClient::Send(const std::vector<uint8_t>& bytes) {
    // Opcode 0x2 is a binary frame.
    return SendRawBytes(webSocket_ ? ClientFrame(0x2, bytes) : bytes);
}

bool ProtocolClient::Verify() {
    return Send(std::vector<uint8_t>(fileserver::kClientCheck, fileserver::kClientCheck + 4));
}

// Waits against one deadline until n bytes are buffered. On timeout or end of stream it returns
// nullopt, but bytes already received stay in raw_; n of 0 returns an empty vector without
// polling.
std::optional<std::vector<uint8_t>> ProtocolClient::ReadRaw(size_t n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (raw_.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0) return std::nullopt;
        uint8_t buffer[65536];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        raw_.insert(raw_.end(), buffer, buffer + got);
    }
    std::vector<uint8_t> out(raw_.begin(), raw_.begin() + static_cast<long>(n));
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<long>(n));
    return out;
}

// Reads one server frame. Binary (0x2) and continuation (0x0) payloads are appended to stream_,
// other opcodes are dropped but still return true, and a close frame or a masked frame returns
// false.
bool ProtocolClient::ReadWebSocketFrame(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto head = ReadRaw(2, Remaining(deadline));
    if (!head) return false;
    uint64_t length = (*head)[1] & 0x7F;
    if (((*head)[1] & 0x80) != 0) return false;  // server frames are never masked
    if (length == 126 || length == 127) {
        auto ext = ReadRaw(length == 126 ? 2 : 8, Remaining(deadline));
        if (!ext) return false;
        length = 0;
        // The extended length is big-endian; for example, 126 followed by 01 2C gives 300.
        for (uint8_t byte : *ext) length = (length << 8) | byte;
    }
    auto payload = ReadRaw(length, Remaining(deadline));
    if (!payload) return false;
    const uint8_t opcode = (*head)[0] & 0x0F;
    if (opcode == 0x8) return false;  // close
    if (opcode == 0x2 || opcode == 0x0)
        stream_.insert(stream_.end(), payload->begin(), payload->end());
    return true;
}

bool ProtocolClient::Fill(size_t n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (stream_.size() < n) {
        if (webSocket_) {
            if (!ReadWebSocketFrame(Remaining(deadline))) return false;
        } else {
            // Takes everything already in raw_, or waits for at least one byte when raw_ is empty.
            auto bytes = ReadRaw(std::max<size_t>(raw_.size(), 1), Remaining(deadline));
            if (!bytes) return false;
            stream_.insert(stream_.end(), bytes->begin(), bytes->end());
        }
    }
    return true;
}

std::optional<std::vector<uint8_t>> ProtocolClient::Read(size_t n, int timeoutMs) {
    if (!Fill(n, timeoutMs)) return std::nullopt;
    std::vector<uint8_t> out(stream_.begin(), stream_.begin() + static_cast<long>(n));
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<long>(n));
    return out;
}

std::optional<FileReply> ProtocolClient::ReadFileReply(int timeoutMs) {
    // Expects an 8-byte header of marker and length. The payload holds a kMessageGetFile byte, a,
    // b, c, the tag, a failed flag and a size, then either an address string on failure or size
    // data bytes.
    auto header = Read(8, timeoutMs);
    if (!header || U32(header->data()) != fileserver::kFrameMark) return std::nullopt;
    auto payload = Read(U32(header->data() + 4), timeoutMs);
    if (!payload || payload->empty() || (*payload)[0] != fileserver::kMessageGetFile)
        return std::nullopt;
    const uint8_t* p = payload->data() + 1;
    const uint8_t* end = payload->data() + payload->size();
    // Each step first checks that enough payload remains, so a short frame gives nullopt instead
    // of reading past the end.
    const auto need = [&](size_t n) { return static_cast<size_t>(end - p) >= n; };
    const auto string = [&](std::string& out) {
        if (!need(2)) return false;
        const size_t n = p[0] | (p[1] << 8);
        // The count covers the length field, the text and the byte after it, which is skipped
        // along with the rest.
        if (!need(2 + n + 1)) return false;
        out.assign(reinterpret_cast<const char*>(p + 2), n);
        p += 2 + n + 1;
        return true;
    };
    FileReply r;
    if (!need(12)) return std::nullopt;
    r.a = static_cast<int32_t>(U32(p));
    r.b = static_cast<int32_t>(U32(p + 4));
    r.c = static_cast<int32_t>(U32(p + 8));
    p += 12;
    // Five bytes are needed after the tag: the failed flag and the 32-bit size.
    if (!string(r.tag) || !need(5)) return std::nullopt;
    r.failed = *p++ != 0;
    r.size = static_cast<int32_t>(U32(p));
    p += 4;
    if (r.failed) {
        if (!string(r.url)) return std::nullopt;
    } else {
        // A negative size becomes a huge size_t here, so need fails and nullopt is returned.
        if (!need(static_cast<size_t>(r.size))) return std::nullopt;
        r.data.assign(p, p + r.size);
        p += r.size;
    }
    if (p != end) return std::nullopt;  // the frame holds exactly the reply
    return r;
}

// Starts from bytes already buffered in raw_ and reads until recv returns 0 or an error; it
// returns false on timeout. With received given, the result is true whenever the connection
// closed, and all bytes are handed over. Without it, the result is true only if nothing at all
// arrived before the close.
bool ProtocolClient::WaitClosed(int timeoutMs, std::vector<uint8_t>* received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> got = raw_;
    raw_.clear();
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0) return false;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    if (received) *received = got;
    return received != nullptr || got.empty();
}

}  // namespace testsupport

/*
 * Server side of the WebSocket carriage. ParseUpgradeRequest checks a buffered HTTP upgrade
 * request and reports how many bytes it used. HandshakeResponse or RefusalResponse gives the
 * answer text, and FrameHeader builds unmasked outgoing frame headers. FrameDecoder::Decode parses
 * masked client frames from a byte buffer and appends binary payloads to a caller-owned stream.
 * Its failed_ flag makes every call after an error or a close fail.
 */
#include "fileserver/websocket.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fileserver::websocket {
namespace {

// The fixed GUID the WebSocket handshake appends to the client key before hashing.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// True when the comma-separated header value holds `token` (case-insensitive).
bool HasToken(const std::string& value, const std::string& token) {
    size_t start = 0;
    // "keep-alive, Upgrade" holds the token "upgrade", and an empty value holds no token.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        if (Lower(Trim(value.substr(start, end - start))) == token) return true;
        start = end + 1;
    }
    return false;
}

// The host part of a Host header ("127.0.0.1:9800", "[::1]:9800", "localhost").
std::string HostName(const std::string& host) {
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
    const std::string name = Lower(HostName(host));
    // The check is textual: any name starting with "127." counts, and nothing is resolved.
    return name == "localhost" || name == "[::1]" || name.rfind("127.", 0) == 0;
}

bool IsValidKey(const std::string& key) {
    // 16 random bytes in base64: 22 characters and "==".
    if (key.size() != 24 || key.compare(22, 2, "==") != 0) return false;
    return std::all_of(key.begin(), key.begin() + 22, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
    });
}

UpgradeRequest Refused(size_t consumed, std::string reason) {
    UpgradeRequest r;
    r.state = UpgradeRequest::State::kRefused;
    r.consumed = consumed;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

UpgradeRequest ParseUpgradeRequest(const uint8_t* data, size_t size,
                                   const std::vector<std::string>& allowedOrigins) {
    // Only the first kMaxRequestBytes are searched. A request still missing its blank line is
    // refused once that many bytes have arrived; before that the default result is returned so
    // more bytes can be awaited.
    const std::string text(reinterpret_cast<const char*>(data), std::min(size, kMaxRequestBytes));
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (size >= kMaxRequestBytes) return Refused(size, "request too long");
        return {};
    }
    const size_t consumed = end + 4;
    size_t lineEnd = text.find("\r\n");
    const std::string requestLine = text.substr(0, lineEnd);
    // The 13-character minimum is "GET " plus " HTTP/1.1". It keeps the suffix compare in range.
    if (requestLine.rfind("GET ", 0) != 0 || requestLine.size() < 13 ||
        requestLine.compare(requestLine.size() - 9, 9, " HTTP/1.1") != 0) {
        return Refused(consumed, "not an HTTP/1.1 GET");
    }
    std::string upgrade, connection, key, version, host, origin;
    bool hostSeen = false;
    // The last header line ends at `end`, whose CRLF this search finds. For headers other than
    // Host a repeat overwrites the earlier value.
    for (size_t pos = lineEnd + 2; pos < end;) {
        lineEnd = text.find("\r\n", pos);
        const std::string line = text.substr(pos, lineEnd - pos);
        pos = lineEnd + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return Refused(consumed, "malformed header");
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = value;
        else if (name == "sec-websocket-key")
            key = value;
        else if (name == "sec-websocket-version")
            version = value;
        else if (name == "origin")
            origin = value;
        else if (name == "host") {
            if (hostSeen) return Refused(consumed, "two Host headers");
            hostSeen = true;
            host = value;
        }
    }
    if (!HasToken(upgrade, "websocket") || !HasToken(connection, "upgrade")) {
        return Refused(consumed, "not a WebSocket upgrade");
    }
    if (version != "13" || !IsValidKey(key))
        return Refused(consumed, "bad WebSocket key or version");
    if (!hostSeen || !IsLoopbackHost(host))
        return Refused(consumed, "Host is not loopback: " + host);
    // The origin must equal a list entry exactly; no case folding or trimming beyond Trim is done.
    if (std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) == allowedOrigins.end()) {
        return Refused(consumed, "origin not allowed: " + (origin.empty() ? "(none)" : origin));
    }
    UpgradeRequest r;
    r.state = UpgradeRequest::State::kAccepted;
    r.consumed = consumed;
    r.key = key;
    r.origin = origin;
    return r;
}

std::string AcceptValue(const std::string& key) {
    const std::string input = key + kGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    unsigned char encoded[32];
    // A 20-byte digest encodes to 28 characters plus the terminator that EVP_EncodeBlock writes,
    // so 32 bytes are enough.
    const int n = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
}

std::string HandshakeResponse(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           AcceptValue(key) + "\r\n\r\n";
}

std::string RefusalResponse(int status) {
    // Any status other than 400 produces the 403 text.
    const char* text = status == 400 ? "400 Bad Request" : "403 Forbidden";
    return std::string("HTTP/1.1 ") + text + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::vector<uint8_t> FrameHeader(Opcode opcode, uint64_t payloadLength) {
    // The FIN bit is always set and no mask bit is written. A length of 300 gives 126, 0x01, 0x2C,
    // and 70000 gives 127 followed by eight big-endian bytes.
    std::vector<uint8_t> header{static_cast<uint8_t>(0x80 | opcode)};
    if (payloadLength < 126) {
        header.push_back(static_cast<uint8_t>(payloadLength));
    } else if (payloadLength <= 0xFFFF) {
        header.push_back(126);
        header.push_back(static_cast<uint8_t>(payloadLength >> 8));
        header.push_back(static_cast<uint8_t>(payloadLength));
    } else {
        header.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            header.push_back(static_cast<uint8_t>(payloadLength >> shift));
        }
    }
    return header;
}

FrameDecoder::Result FrameDecoder::Decode(const uint8_t* data, size_t size,
                                          std::vector<uint8_t>& stream) {
    Result result;
    const auto fail = [&](uint16_t code) {
        failed_ = true;
        result.closeCode = code;
        return result;
    };
    // After an error or a close, every further call fails with 1002 and consumes nothing.
    if (failed_) return fail(1002);
    size_t pos = 0;
    // `consumed` advances only past whole frames. When a frame is incomplete, the loop breaks and
    // leaves those bytes for the caller to pass again with more data.
    while (size - pos >= 2) {
        const uint8_t b0 = data[pos], b1 = data[pos + 1];
        const bool fin = (b0 & 0x80) != 0;
        const uint8_t opcode = b0 & 0x0F;
        uint64_t length = b1 & 0x7F;
        size_t header = 2;
        if ((b0 & 0x70) != 0) return fail(1002);  // no extension was negotiated
        if ((b1 & 0x80) == 0) return fail(1002);  // client frames must be masked
        if (length == 126) {
            if (size - pos < 4) break;
            length = (uint64_t{data[pos + 2]} << 8) | data[pos + 3];
            header = 4;
        } else if (length == 127) {
            if (size - pos < 10) break;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | data[pos + 2 + i];
            header = 10;
        }
        const bool control = (opcode & 0x08) != 0;
        if (control && (!fin || length > 125)) return fail(1002);
        // The cap is checked before the completeness test, so a declared 2 MiB frame fails at once
        // with 1009. That bound also keeps header + 4 + length from overflowing.
        if (length > kMaxFramePayload) return fail(1009);
        if (size - pos < header + 4 + length) break;  // wait for the whole frame
        const uint8_t* mask = data + pos + header;
        const uint8_t* payload = mask + 4;
        // Appends the unmasked payload to `out`.
        const auto unmaskInto = [&](std::vector<uint8_t>& out) {
            const size_t at = out.size();
            out.insert(out.end(), payload, payload + length);
            for (size_t i = 0; i < length; ++i) out[at + i] ^= mask[i % 4];
        };
        pos += header + 4 + length;
        result.consumed = pos;

        std::vector<uint8_t> unmasked;
        if (control) unmaskInto(unmasked);
        switch (opcode) {
            case kBinary:
            case kContinuation:
                // A continuation is accepted only inside a fragmented message, and a new binary
                // frame only outside one. Either mismatch fails with 1002.
                if ((opcode == kContinuation) != inFragmentedMessage_) return fail(1002);
                inFragmentedMessage_ = !fin;
                unmaskInto(stream);
                break;
            case kText:
                return fail(1003);  // the carriage is binary only
            case kPing:
                // Ping payloads are returned unmasked for the caller to echo in pongs; pongs are
                // ignored.
                result.pings.push_back(std::move(unmasked));
                break;
            case kPong:
                break;
            case kClose:
                result.closeReceived = true;
                // The close code is read big-endian from the first two payload bytes, with 1000
                // when there are fewer than two.
                result.closeCode = unmasked.size() >= 2
                                       ? static_cast<uint16_t>((unmasked[0] << 8) | unmasked[1])
                                       : 1000;
                failed_ = true;  // nothing is read after a close
                return result;
            default:
                return fail(1002);
        }
    }
    return result;
}

}  // namespace fileserver::websocket

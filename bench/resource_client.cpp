/*
 * A raw TCP client for the resource service. The free functions build request frames: a
 * little-endian 32-bit mark, then the payload length, then a payload that starts with a message
 * type byte. ResourceConnection::Open connects to loopback and consumes the greeting, so the first
 * ReadReply starts on a frame boundary. Send writes whole request strings. ReadReply calls Fill,
 * which receives into one growing buffer_ tracked by the begin_/end_ cursors, and then parses a
 * file reply in place. Every failure stores a reason through Fail and returns false, so callers
 * read error() after a false result.
 */
#include "bench/resource_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/bench_process.h"
#include "fileserver/protocol_constants.h"

namespace bench {
namespace {

// Room asked of each receive; large enough that a 1 MiB reply takes few calls.
constexpr size_t kReceiveRoom = 256 * 1024;
// A reply frame declaring more than this is taken as a broken stream, not buffered.
constexpr size_t kLargestReply = 16u << 20;

// Little-endian: 0x01020304 is appended as the bytes 04 03 02 01.
void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A 16-bit little-endian length, then the bytes, then a NUL that the length does not count: "ab"
// becomes 02 00 'a' 'b' 00.
void AppendString(std::string& out, const std::string& text) {
    out.push_back(static_cast<char>(text.size() & 0xFF));
    out.push_back(static_cast<char>(text.size() >> 8));
    out += text;
    out.push_back('\0');
}

// Reads back what AppendU32 wrote; the caller must have four readable bytes at p.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::string Frame(const std::string& payload) {
    std::string frame;
    AppendU32(frame, fileserver::kFrameMark);
    AppendU32(frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

}  // namespace

// Payload: type byte, `a`, two zero words, the tag "b", then the name.
std::string GetFileRequest(int32_t a, const std::string& name) {
    std::string payload(1, static_cast<char>(fileserver::kMessageGetFile));
    AppendU32(payload, static_cast<uint32_t>(a));
    AppendU32(payload, 0);
    AppendU32(payload, 0);
    AppendString(payload, "b");
    AppendString(payload, name);
    return Frame(payload);
}

std::string SetAddressesRequest(const std::string& dir, const std::string& url) {
    std::string payload(1, static_cast<char>(fileserver::kMessageSetAddresses));
    AppendString(payload, dir);
    AppendString(payload, url);
    return Frame(payload);
}

ResourceConnection::~ResourceConnection() { Close(); }

// Resetting the cursors makes a reopened connection start with no unread bytes; the buffer keeps
// its size.
void ResourceConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
}

bool ResourceConnection::Fail(const std::string& why) {
    error_ = why;
    return false;
}

bool ResourceConnection::Open(int port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail(std::string("socket: ") + std::strerror(errno));
    // Blocking calls with a time limit: every wait on the service is bounded.
    const timeval stall{kStallSeconds, 0};
    // With these limits a blocked recv or send returns -1 with EAGAIN after kStallSeconds; Fill
    // turns that into the "no reply within" message.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Fail(std::string("connect: ") + std::strerror(errno));
    }
    const int one = 1;
    // Disables Nagle's algorithm so small request frames leave at once instead of waiting to be
    // merged.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!Send(std::string(fileserver::kClientCheck, sizeof fileserver::kClientCheck)) ||
        !Fill(sizeof fileserver::kGreeting)) {
        return false;
    }
    // Fill may have received more than the greeting; only its bytes are compared, and the rest
    // stays unread after begin_.
    if (std::memcmp(buffer_.data() + begin_, fileserver::kGreeting, sizeof fileserver::kGreeting)) {
        return Fail("the service did not greet");
    }
    begin_ += sizeof fileserver::kGreeting;
    return true;
}

bool ResourceConnection::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE. A short send
        // is continued from `done`.
        const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR && !StopRequested()) continue;
        if (n <= 0) return Fail(std::string("send: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ResourceConnection::Fill(size_t n) {
    // Keeps begin_ <= end_ <= buffer_.size(). Compacting happens only when the tail has less than
    // kReceiveRoom free. Example: size 300 KiB, begin_ 200 KiB, end_ 290 KiB: the 90 KiB moves to
    // the front and leaves 210 KiB free, which is still short, so the buffer grows to end_ + n +
    // 256 KiB.
    while (end_ - begin_ < n) {
        if (buffer_.size() - end_ < kReceiveRoom) {
            // Move the unread bytes to the front, then grow if that is not enough.
            if (begin_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            if (buffer_.size() - end_ < kReceiveRoom) buffer_.resize(end_ + n + kReceiveRoom);
        }
        const ssize_t got = recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (got < 0 && errno == EINTR && !StopRequested()) continue;
        // A zero-byte receive is an orderly close by the peer.
        if (got == 0) return Fail("the service closed the connection");
        if (got < 0) {
            return Fail(errno == EAGAIN ? "no reply within " + std::to_string(kStallSeconds) + " s"
                                        : std::string("recv: ") + std::strerror(errno));
        }
        end_ += static_cast<size_t>(got);
    }
    return true;
}

bool ResourceConnection::ReadReply(FileReply& reply) {
    if (!Fill(fileserver::kFrameHeaderSize)) return false;
    const uint8_t* header = buffer_.data() + begin_;
    if (U32(header) != fileserver::kFrameMark) return Fail("no frame mark where a reply starts");
    const size_t length = U32(header + 4);
    // Checked before Fill, so a corrupt length cannot make the buffer grow toward gigabytes.
    if (length > kLargestReply) return Fail("reply frame of " + std::to_string(length) + " bytes");
    if (!Fill(fileserver::kFrameHeaderSize + length)) return false;

    const uint8_t* p = buffer_.data() + begin_ + fileserver::kFrameHeaderSize;
    const uint8_t* const end = p + length;
    // The frame is consumed before parsing, so a malformed frame is skipped as well. `data` stays
    // valid only until the next Fill moves or resizes the buffer.
    begin_ += fileserver::kFrameHeaderSize + length;
    const auto left = [&] { return static_cast<size_t>(end - p); };
    // Skips a string; false when it runs past the frame.
    const auto skipString = [&] {
        if (left() < 2) return false;
        const size_t n = p[0] | (p[1] << 8);
        if (left() < 2 + n + 1) return false;
        p += 2 + n + 1;
        return true;
    };

    // After the type byte come 12 bytes, of which only the first word, `a`, is kept.
    if (left() < 1 + 12 || *p != fileserver::kMessageGetFile) return Fail("not a file reply");
    reply.a = static_cast<int32_t>(U32(p + 1));
    p += 1 + 12;
    // After the tag string come a status byte (non-zero means failed) and a 32-bit size.
    if (!skipString() || left() < 5) return Fail("file reply cut short");
    reply.failed = *p != 0;
    reply.size = static_cast<int32_t>(U32(p + 1));
    p += 5;
    reply.data = p;
    reply.dataLength = 0;
    if (reply.failed) {
        if (!skipString()) return Fail("failed reply without its URL");
    } else {
        if (reply.size < 0 || left() < static_cast<size_t>(reply.size)) {
            return Fail("file reply shorter than its size");
        }
        reply.dataLength = static_cast<size_t>(reply.size);
        p += reply.dataLength;
    }
    // Trailing bytes after the last field are rejected as well as missing ones.
    if (p != end) return Fail("file reply longer than its fields");
    return true;
}

}  // namespace bench

// A lean game client for benchmarking the resource service: one raw TCP connection to
// 127.0.0.1 that writes requests as they come and reads replies in the order they
// arrive, so that any number of requests may be outstanding. Replies are decoded in
// place in one receive buffer, without copying their content.
//
// One thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The frames of a get-file request (type 2, tag "b", B = C = 0) and of a set-addresses
// message (type 1).
std::string GetFileRequest(int32_t a, const std::string& name);
std::string SetAddressesRequest(const std::string& dir, const std::string& url);

// A file reply as received. `data` points into the connection's buffer and is valid
// until its next ReadReply.
struct FileReply {
    int32_t a = 0;
    bool failed = false;
    int32_t size = 0;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
};

class ResourceConnection {
public:
    // Longest the connection waits for the service before a read or write fails.
    static constexpr int kStallSeconds = 10;

    ResourceConnection() = default;
    ~ResourceConnection();
    ResourceConnection(const ResourceConnection&) = delete;
    ResourceConnection& operator=(const ResourceConnection&) = delete;

    // Connects, sends the check bytes and waits for the greeting.
    bool Open(int port);
    bool Send(const std::string& bytes);
    // The next reply. False when the connection closed or stalled, or what came is not
    // a well-formed file reply.
    bool ReadReply(FileReply& reply);
    void Close();

    // Why the last call failed.
    const std::string& error() const { return error_; }

private:
    // Receives until the buffer holds `n` unread bytes.
    bool Fill(size_t n);
    bool Fail(const std::string& why);

    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;  // first unread byte
    size_t end_ = 0;    // one past the last received byte
    std::string error_;
};

}  // namespace bench

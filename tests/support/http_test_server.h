// An HTTP/1.1 server on 127.0.0.1 for tests, built on cpp-httplib.
//
// It starts on a free port when constructed and stops when destroyed. It answers each
// GET or POST from a canned answer set for the path, else from a file of the folder it
// serves, else with 404; on request it delays an answer, holds it (stall) until released,
// sends fewer body bytes than it declared and closes, or resets the connection instead of
// answering. It records every request (request line and header lines exactly as they
// arrived) and counts TCP connections, so tests can check what a client sent and whether
// it reused its connection.
//
// Threads: the server runs its own threads (one per connection). Every public function may
// be called from any test thread. Stop (and the destructor) return promptly even while
// requests are held or connections sit idle: held requests end without an answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // added to the answer
};

struct RecordedRequest {
    std::string path;         // decoded path, without the query
    std::string requestLine;  // e.g. "GET /a?b=1 HTTP/1.1"
    std::string headerLines;  // the header lines as received, each ending in "\r\n"
    std::string body;
    int connection = 0;  // number of the TCP connection it came on, from 1
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>" followed by `path` (which starts with '/').
    std::string Url(const std::string& path) const;

    // GET /a/b answers the file dir/a/b when no canned answer is set for the path.
    void ServeFolder(const std::string& dir);
    void SetAnswer(const std::string& path, HttpAnswer answer);
    // Waits this long before answering requests for `path`.
    void SetDelay(const std::string& path, std::chrono::milliseconds delay);
    // Holds requests for `path` without answering until Release(path), ReleaseAll() or
    // Stop. Released requests are answered as usual; held ones get no answer at Stop.
    void SetStall(const std::string& path);
    void Release(const std::string& path);
    void ReleaseAll();
    // Answers `path` with a Content-Length of `declaredLength` but sends only the canned
    // (or file) body, which must be shorter, and then closes the connection.
    void SetTruncated(const std::string& path, size_t declaredLength);
    // Resets the connection (TCP RST) instead of answering `path`.
    void SetReset(const std::string& path);

    int RequestCount(const std::string& path) const;
    std::vector<RecordedRequest> Requests() const;
    int ConnectionCount() const;  // TCP connections accepted so far
    int HeldCount() const;        // requests held by a stall right now

    // Wait until the server has received `count` requests in all / holds `count` requests.
    // False when that did not happen within `limit` (a guard against a hung test).
    bool WaitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool WaitForHeld(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Ends every connection and the server. Called by the destructor; safe to call twice.
    void Stop();

private:
    class Impl;  // the cpp-httplib server, its connections and what it recorded
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport

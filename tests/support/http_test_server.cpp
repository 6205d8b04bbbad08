// The test server drives cpp-httplib's request parsing and answer writing through its own
// connection loop (an override of process_and_close_socket), so that it can count
// connections, see the exact bytes of each request, end idle connections at once on Stop
// and reset a connection instead of answering.
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

constexpr int kReadTimeoutMs = 5000;  // within one request
constexpr int kWriteTimeoutMs = 5000;
constexpr int kIdleLimitMs = 60000;  // an idle keep-alive connection is closed after this

// Restarts poll when a signal interrupts it. The result is true when poll reported any event,
// including hangup or error, so a later recv can still return 0 or -1; it is false on timeout.
bool WaitFor(int sock, short events, int timeoutMs) {
    pollfd entry{sock, events, 0};
    for (;;) {
        const int n = poll(&entry, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const int result = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                            : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (result != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(address.sin_port);
}

// One connection's socket as cpp-httplib sees it. It keeps every byte handed to the
// parser since the last TakeConsumed(), and refuses to write once aborted.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(int sock) : sock_(sock) {}

    bool HasBuffered() const { return next_ < end_; }
    bool aborted() const { return aborted_; }

    // Swapping with an empty string returns the bytes and leaves consumed_ empty for the next
    // request.
    std::string TakeConsumed() {
        std::string taken;
        taken.swap(consumed_);
        return taken;
    }

    // The connection ends with a reset: closing a socket that lingers for 0 s sends RST.
    void Abort() {
        linger option{1, 0};
        setsockopt(sock_, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
        // Once aborted_ is set, write and is_writable fail, so no answer bytes leave; the
        // connection loop then closes the socket, which sends the reset.
        aborted_ = true;
    }

    // Bytes already pulled into buffer_ are invisible to poll, so they count as readable without
    // polling.
    bool is_readable() const override {
        return HasBuffered() || WaitFor(sock_, POLLIN, kReadTimeoutMs);
    }
    bool is_writable() const override {
        return !aborted_ && WaitFor(sock_, POLLOUT, kWriteTimeoutMs);
    }

    // Calls recv only when buffer_ is empty. It returns 0 at end of stream and -1 on timeout or
    // error. Every byte handed out is also appended to consumed_, which is how Handle gets the raw
    // request.
    ssize_t read(char* ptr, size_t size) override {
        if (!HasBuffered()) {
            if (!WaitFor(sock_, POLLIN, kReadTimeoutMs)) return -1;
            ssize_t n;
            do {
                n = recv(sock_, buffer_, sizeof(buffer_), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            next_ = 0;
            end_ = static_cast<size_t>(n);
        }
        // For example, with 100 bytes buffered and a parser asking for 4096, the parser gets 100
        // and the next call reads from the socket again.
        const size_t n = std::min(size, end_ - next_);
        std::memcpy(ptr, buffer_ + next_, n);
        consumed_.append(ptr, n);
        next_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            // MSG_NOSIGNAL makes a send to a closed peer return -1 instead of raising SIGPIPE.
            n = send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    int sock_;
    char buffer_[65536];
    size_t next_ = 0;
    size_t end_ = 0;
    std::string consumed_;
    bool aborted_ = false;
};

// What the handler running on this thread needs to know about its connection.
struct ConnectionContext {
    ConnectionStream* stream = nullptr;
    // The connection number, counted from 1 in order of acceptance.
    int number = 0;
};
// The handler runs inside process_request on the connection's own thread, so a thread_local tells
// Handle which stream and connection number it is serving.
thread_local ConnectionContext tConnection;

// One thread per connection, so that held requests never keep others waiting; all of them
// are joined when the server stops.
class ThreadPerConnection : public httplib::TaskQueue {
public:
    // Starts a thread at once for every accepted connection, with no limit on the number of
    // threads.
    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> guard(mutex_);
        threads_.emplace_back(std::move(fn));
    }
    // The list is moved out under the lock and joined outside it. Each thread must therefore end
    // on its own; StopAll's socket shutdown and the stopping flag make that prompt.
    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& t : threads) t.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Splits on '/' and rejects any ".." component: "/a/../b" is refused, while "/a..b" and empty
// components from doubled slashes pass.
bool IsSafeRelativePath(const std::string& path) {
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..") return false;
    }
    return true;
}

// Reads the whole file through its stream buffer; returns false only when the file cannot be
// opened.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

}  // namespace

class HttpTestServer::Impl : public httplib::Server {
public:
    struct PathRule {
        std::shared_ptr<const HttpAnswer> answer;
        // The time to wait before answering; Stop cuts the wait short.
        std::chrono::milliseconds delay{0};
        bool stall = false;
        size_t declaredLength = 0;  // 0: the real length
        bool reset = false;
    };

    Impl();
    void StopAll();
    // cpp-httplib listens with a backlog of 5: ten clients connecting at once would see
    // dropped connection attempts, retried by TCP only after a second.
    void WidenBacklog() { ::listen(svr_sock_.load(), SOMAXCONN); }

    // Guards every field below except port and listener, which the constructor sets before the
    // server threads exist.
    mutable std::mutex mutex;
    std::condition_variable changed;  // a request arrived, a rule changed, stopping
    std::map<std::string, PathRule> rules;
    std::string folder;
    std::vector<RecordedRequest> requests;
    std::map<std::string, int> countByPath;
    int held = 0;
    int connections = 0;
    bool stopping = false;
    std::set<int> openSockets;  // under mutex; a socket is closed only after it leaves
    int port = 0;
    std::thread listener;

private:
    bool process_and_close_socket(socket_t sock) override;
    void Handle(const httplib::Request& request, httplib::Response& response);
    void Answer(const PathRule& rule, const std::string& path, httplib::Response& response);
};

HttpTestServer::Impl::Impl() {
    // Replaces cpp-httplib's fixed pool, so each accepted connection gets its own thread.
    new_task_queue = [] { return new ThreadPerConnection(); };
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    // The regex ".*" matches every path for both methods, so every request goes through Handle.
    Get(".*", handler);
    Post(".*", handler);
}

// Registers the socket and gives it a number, then serves requests on it until it goes idle,
// closes, aborts or the server stops. A socket accepted after stopping is closed at once.
bool HttpTestServer::Impl::process_and_close_socket(socket_t sock) {
    int number;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (stopping) {
            close(sock);
            return false;
        }
        // openSockets lets StopAll shut the socket down. The socket is erased under the mutex
        // before close, so StopAll never shuts down a descriptor number that close has freed and
        // the system may have reused.
        openSockets.insert(sock);
        number = ++connections;
    }
    const int on = 1;
    // Turns off Nagle's delay so that small answers go out at once.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

    ConnectionStream stream(sock);
    tConnection = {&stream, number};
    for (;;) {
        // Pipelined bytes already in the buffer skip the poll. A connection idle for kIdleLimitMs
        // ends, and StopAll's shutdown makes the poll return at once.
        if (!stream.HasBuffered() && !WaitFor(sock, POLLIN, kIdleLimitMs)) break;
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Checked after waking, so a connection woken by StopAll ends without parsing
            // anything.
            if (stopping) break;
        }
        bool closed = false;
        const bool ok = process_request(stream, false, closed, nullptr);
        // Discards any bytes Handle did not take, such as those of a request that never reached
        // it, so the next record starts clean.
        stream.TakeConsumed();
        if (!ok || closed || stream.aborted()) break;
    }
    // Clears the pointer to the stream, which is destroyed when this function returns.
    tConnection = {};
    {
        std::lock_guard<std::mutex> guard(mutex);
        openSockets.erase(sock);
    }
    close(sock);
    return true;
}

// Records the request, then applies the path's rule in order: delay, stall, stop check, reset.
// Otherwise it answers.
void HttpTestServer::Impl::Handle(const httplib::Request& request, httplib::Response& response) {
    ConnectionStream& stream = *tConnection.stream;
    RecordedRequest record;
    record.path = request.path;
    record.body = request.body;
    record.connection = tConnection.number;
    const std::string raw = stream.TakeConsumed();
    const size_t lineEnd = raw.find("\r\n");
    // The request line ends at the first CRLF; the header lines run to the CRLF before the blank
    // line. For example, "GET / HTTP/1.1\r\nHost: x\r\n\r\n" gives lineEnd 14 and headEnd 23, so
    // headerLines is substr(16, 9), which is "Host: x\r\n".
    const size_t headEnd = raw.find("\r\n\r\n");
    if (lineEnd != std::string::npos && headEnd != std::string::npos) {
        record.requestLine = raw.substr(0, lineEnd);
        record.headerLines = raw.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    }

    // A path without a rule keeps these defaults: no canned answer, no delay, no stall, no
    // truncation and no reset.
    PathRule rule;
    {
        std::unique_lock<std::mutex> lock(mutex);
        requests.push_back(record);
        ++countByPath[request.path];
        const auto found = rules.find(request.path);
        // A copy is taken under the lock, so later changes to the rule do not affect this request;
        // only the stall flag is re-read live below.
        if (found != rules.end()) rule = found->second;
        // Wakes WaitForRequests, which waits on the same condition variable.
        changed.notify_all();

        if (rule.delay.count() > 0) {
            // The lock is released during the wait, so other connections and the test's setters
            // can proceed.
            changed.wait_for(lock, rule.delay, [this] { return stopping; });
        }
        if (rule.stall) {
            ++held;
            changed.notify_all();
            // Reads the live rule, so Release or ReleaseAll ends the hold. held is raised and
            // lowered around the wait, with notifications, for WaitForHeld.
            changed.wait(lock, [&] { return stopping || !rules[request.path].stall; });
            --held;
            changed.notify_all();
        }
        if (stopping) {
            // The handler returns with no answer; the aborted stream fails the write, and the
            // connection loop then closes the socket with a reset.
            stream.Abort();
            return;
        }
    }
    if (rule.reset) {
        stream.Abort();
        return;
    }
    // Runs without the lock, so a slow file read does not block other connections.
    Answer(rule, request.path, response);
}

void HttpTestServer::Impl::Answer(const PathRule& rule, const std::string& path,
                                  httplib::Response& response) {
    // The body is shared because the content provider may run after Answer returns.
    auto body = std::make_shared<std::string>();
    std::string contentType = "application/octet-stream";
    if (rule.answer) {
        response.status = rule.answer->status;
        *body = rule.answer->body;
        for (const auto& [name, value] : rule.answer->headers) {
            // Content-Type is matched case-insensitively and passed to set_content, which sets
            // that header itself.
            if (strcasecmp(name.c_str(), "Content-Type") == 0) {
                contentType = value;
            } else {
                response.set_header(name, value);
            }
        }
    } else {
        std::string dir;
        {
            std::lock_guard<std::mutex> guard(mutex);
            dir = folder;
        }
        // path begins with '/', so for example folder "/tmp/x" and path "/a/b" give "/tmp/x/a/b".
        if (dir.empty() || !IsSafeRelativePath(path) || !ReadFileBytes(dir + path, *body)) {
            response.status = 404;
            *body = "not found";
        } else {
            response.status = 200;
        }
    }
    if (rule.declaredLength == 0) {
        response.set_content(*body, contentType);
        return;
    }
    // Sends what the body has, then refuses to go on: cpp-httplib closes the connection.
    response.set_content_provider(rule.declaredLength, contentType,
                                  [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // For example, with a 10-byte body and 100 bytes declared,
                                      // the first call writes bytes 0 to 9 and the next call, at
                                      // offset 10, returns false.
                                      if (offset >= body->size()) return false;
                                      return sink.write(body->data() + offset,
                                                        std::min(length, body->size() - offset));
                                  });
}

// The stopping flag makes repeat calls return at once. The order matters: first the flag and
// socket shutdowns, then waking the delayed and held handlers, then ending the accept loop, and
// last joining the listener.
void HttpTestServer::Impl::StopAll() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (stopping) return;
        stopping = true;
        // Wakes connections waiting for their next request; the sockets stay open until
        // their threads close them.
        for (int sock : openSockets) shutdown(sock, SHUT_RDWR);
    }
    changed.notify_all();
    stop();
    if (listener.joinable()) listener.join();
}

HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>()) {
    // A free port is chosen by the system; a value of zero or below means binding failed.
    impl_->port = impl_->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
    impl_->WidenBacklog();
    // The thread captures this, so Stop, called by the destructor, joins it before impl_ is
    // destroyed.
    impl_->listener = std::thread([this] { impl_->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!impl_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() { Stop(); }

void HttpTestServer::Stop() { impl_->StopAll(); }

int HttpTestServer::Port() const { return impl_->port; }

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpTestServer::ServeFolder(const std::string& dir) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->folder = dir;
}

void HttpTestServer::SetAnswer(const std::string& path, HttpAnswer answer) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    // rules[path] creates a default rule when none exists; the answer is shared read-only with the
    // copies taken in Handle.
    impl_->rules[path].answer = std::make_shared<const HttpAnswer>(std::move(answer));
}

void HttpTestServer::SetDelay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->rules[path].delay = delay;
}

void HttpTestServer::SetStall(const std::string& path) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->rules[path].stall = true;
}

void HttpTestServer::Release(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->rules[path].stall = false;
    }
    // Notifies after unlocking, so held handlers can re-check their rule at once.
    impl_->changed.notify_all();
}

void HttpTestServer::ReleaseAll() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        for (auto& [path, rule] : impl_->rules) rule.stall = false;
    }
    impl_->changed.notify_all();
}

void HttpTestServer::SetTruncated(const std::string& path, size_t declaredLength) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->rules[path].declaredLength = declaredLength;
}

void HttpTestServer::SetReset(const std::string& path) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->rules[path].reset = true;
}

// Requests are counted by decoded path without the query, as recorded by Handle.
int HttpTestServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    const auto found = impl_->countByPath.find(path);
    return found == impl_->countByPath.end() ? 0 : found->second;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->requests;
}

int HttpTestServer::ConnectionCount() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->connections;
}

int HttpTestServer::HeldCount() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->held;
}

// The predicate is checked before waiting, so a count already reached returns true at once.
bool HttpTestServer::WaitForRequests(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(
        lock, limit, [&] { return static_cast<int>(impl_->requests.size()) >= count; });
}

bool HttpTestServer::WaitForHeld(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->held >= count; });
}

}  // namespace testsupport

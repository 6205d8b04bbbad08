// DevServer: a development server for a whole deployment on 127.0.0.1, behind
// `launcher-tool serve`. It serves the login pages (ROOT/login as /login/), the content
// server (ROOT/cdn as /cdn/, the folder `index` prepared), the update files (ROOT/update
// as /update/), the start-parameter document at /start (its cdnUrl pointing at /cdn/
// and its asynUrl at /notify of this server) and /notify. Faults for tests: the first N
// requests of a path fail with a status, or a path answers late. Each request is logged
// as one line.
//
// Ownership: the caller owns the server and the log stream, which must outlive it.
// Threads: Start, Stop and the destructor on the owner's thread; the server answers on
// its own threads; the log is written under a lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tools {

struct DevServerFault {
    int failFirst = 0;     // how many requests of the path fail ...
    int failStatus = 500;  // ... with this status
    int delayMs = 0;       // every request of the path waits this long first
};

struct DevServerOptions {
    std::string root;
    int port = 0;  // 0: any free port
    std::string flashVars = "user=developer";
    std::map<std::string, DevServerFault> faults;  // by path, without the query
};

class DevServer {
public:
    DevServer(DevServerOptions options, std::ostream* log);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds 127.0.0.1 and starts answering. False with `error` when the port cannot be
    // bound or the server thread cannot start.
    bool Start(std::string& error);
    // Ends every connection and the server; safe to call twice.
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    // The start-parameter document this server answers at /start.
    std::string StartDocument() const;

private:
    bool ApplyFault(const std::string& path, int& status);
    void Log(const std::string& line);

    DevServerOptions options_;
    std::ostream* log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;
    std::mutex lock_;                    // guards served_ and the log
    std::map<std::string, int> served_;  // requests seen so far, by faulted path
};

// Reads "PATH:COUNT:STATUS" (for --fail) or "PATH:MS" (for --delay) into `faults`.
bool ParseFailOption(const std::string& text, std::map<std::string, DevServerFault>& faults);
bool ParseDelayOption(const std::string& text, std::map<std::string, DevServerFault>& faults);

}  // namespace tools

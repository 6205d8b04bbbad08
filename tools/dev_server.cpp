#include "tools/dev_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

#include "config/files.h"

namespace tools {
namespace {

// Only &, < and > are replaced, which is enough for the element text where StartDocument puts the
// values.
std::string EscapeXml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// A whole decimal number from 0 to `most`.
bool ParseNumber(const std::string& text, int most, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < 0 || parsed > most) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits "PATH:rest" at the last ':'.
bool SplitLast(const std::string& text, std::string& head, std::string& tail) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || text[0] != '/') return false;
    head = text.substr(0, colon);
    tail = text.substr(colon + 1);
    return true;
}

}  // namespace

bool ParseFailOption(const std::string& text, std::map<std::string, DevServerFault>& faults) {
    std::string rest, path, count, status;
    int failFirst = 0, failStatus = 0;
    if (!SplitLast(text, rest, status) || !SplitLast(rest, path, count) ||
        !ParseNumber(count, 1000000, failFirst) || !ParseNumber(status, 599, failStatus) ||
        failStatus < 100) {
        return false;
    }
    // Entries are created on first use, so --fail and --delay for one path combine into one fault.
    faults[path].failFirst = failFirst;
    faults[path].failStatus = failStatus;
    return true;
}

bool ParseDelayOption(const std::string& text, std::map<std::string, DevServerFault>& faults) {
    std::string path, ms;
    int delay = 0;
    if (!SplitLast(text, path, ms) || !ParseNumber(ms, 600000, delay)) return false;
    faults[path].delayMs = delay;
    return true;
}

DevServer::DevServer(DevServerOptions options, std::ostream* log)
    : options_(std::move(options)), log_(log) {}

// Stopping joins the thread; a joinable std::thread must not be destroyed.
DevServer::~DevServer() { Stop(); }

std::string DevServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string DevServer::StartDocument() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><flashVars>" +
           EscapeXml(options_.flashVars) + "</flashVars><cdnUrl>" + EscapeXml(Url("/cdn/")) +
           "</cdnUrl><asynUrl>" + EscapeXml(Url("/notify")) + "</asynUrl></root>\n";
}

// The delay comes before the lock, so a slow path does not hold up others. With failFirst 2,
// counts 0 and 1 fail and the third request passes; served_ keeps counting after that.
bool DevServer::ApplyFault(const std::string& path, int& status) {
    const auto fault = options_.faults.find(path);
    if (fault == options_.faults.end()) return false;
    if (fault->second.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->second.delayMs));
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (served_[path]++ >= fault->second.failFirst) return false;
    status = fault->second.failStatus;
    return true;
}

void DevServer::Log(const std::string& line) {
    if (log_ == nullptr) return;
    std::lock_guard<std::mutex> guard(lock_);
    *log_ << line << std::endl;
}

bool DevServer::Start(std::string& error) {
    server_ = std::make_unique<httplib::Server>();
    for (const char* folder : {"login", "cdn", "update"}) {
        const std::string dir = options_.root + "/" + folder;
        if (config::FileExists(dir)) server_->set_mount_point(std::string("/") + folder, dir);
    }
    // The hook runs before mounts and handlers, so a faulted path fails even when a file exists
    // for it.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            int status = 0;
            if (!ApplyFault(request.path, status))
                return httplib::Server::HandlerResponse::Unhandled;
            response.status = status;
            response.set_content("injected failure\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
    server_->Get("/start", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(StartDocument(), "text/xml; charset=utf-8");
    });
    server_->Get("/notify", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain");
    });
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        Log(request.method + " " + request.target + " " + std::to_string(response.status) + " " +
            std::to_string(response.body.size()));
    });

    // bind_to_any_port returns the chosen port or a negative value, and a failed bind_to_port
    // leaves port_ at 0, so both failures reach the check below.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", options_.port)) {
        port_ = options_.port;
    }
    if (port_ <= 0) {
        error = "cannot bind 127.0.0.1:" + std::to_string(options_.port);
        server_.reset();
        return false;
    }
    try {
        // listenEnded_ lets the wait loop below end if listening fails at once, instead of
        // spinning forever.
        thread_ = std::thread([this] {
            server_->listen_after_bind();
            listenEnded_ = true;
        });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the server thread: ") + e.what();
        server_.reset();
        return false;
    }
    // stop() only reaches a server that is already listening.
    while (!server_->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// stop comes before join so the listen loop returns. A second call finds no server and no joinable
// thread, so it does nothing.
void DevServer::Stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace tools

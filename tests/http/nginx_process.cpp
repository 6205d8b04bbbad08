/*
 * Starts nginx as a child process that serves a folder on a loopback port chosen by binding to
 * port 0, and stops it again. The constructor calls TryStart up to kAttempts times. Each try picks
 * a port, writes a configuration into the temporary folder, spawns the binary with that folder as
 * its prefix, then polls until a connect succeeds, the child exits, or ten seconds pass.
 * StopProcess sends SIGTERM and reaps the child; the destructor and a timed-out try both call it.
 * A pid_ of -1 means there is no child to stop.
 */
#include "tests/http/nginx_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace httptest {
namespace {

constexpr int kAttempts = 3;  // another program may take the port between pick and start

// Binds to loopback port 0 and reads back the port the kernel assigned. The socket is closed
// before returning, so the port is only likely to be free when nginx binds it. Returns 0 when bind
// or getsockname fails.
int FreeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(sock);
    return port;
}

// Makes one blocking connect to loopback; success means something is listening on the port. This
// is the readiness probe TryStart polls.
bool Accepts(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(sock);
    return ok;
}

// daemon off and master_process off keep nginx as the single spawned process, so pid_ is the
// server itself and SIGTERM and waitpid act on it directly. The pid file, the error log and every
// temp path are put under dir, so the server writes only inside the temporary folder.
std::string Config(const std::string& dir, const std::string& root, int port) {
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " +
           dir +
           "/nginx.pid;\n"
           "error_log " +
           dir +
           "/error.log;\n"
           "events { worker_connections 1024; }\n"
           "http {\n"
           "  access_log off;\n"
           "  client_body_temp_path " +
           dir +
           "/body;\n"
           "  proxy_temp_path " +
           dir +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           dir +
           "/fastcgi;\n"
           "  uwsgi_temp_path " +
           dir +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           dir +
           "/scgi;\n"
           "  keepalive_requests 100000;\n"
           "  server {\n"
           "    listen 127.0.0.1:" +
           std::to_string(port) +
           ";\n"
           "    root " +
           root +
           ";\n"
           "  }\n"
           "}\n";
}

}  // namespace

bool NginxProcess::Installed() { return access(kBinary, X_OK) == 0; }

NginxProcess::NginxProcess(const std::string& root) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (TryStart(root)) return;
    }
    // Every try writes to the same folder, so this is the error log as the last failed try left
    // it.
    const auto log = testsupport::ReadFile(dir_ / "error.log");
    throw std::runtime_error("nginx did not start:\n" + std::string(log.begin(), log.end()));
}

NginxProcess::~NginxProcess() { StopProcess(); }

std::string NginxProcess::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool NginxProcess::TryStart(const std::string& root) {
    // A new port is picked on each try, because the previous one may have been taken.
    port_ = FreeLoopbackPort();
    const std::string config = dir_ / "nginx.conf";
    testsupport::WriteFile(config, Config(dir_.path(), root, port_));
    // -p makes the temporary folder the prefix (note the trailing slash), -c names the written
    // configuration, and -e sends early errors to the same log the configuration names.
    std::vector<std::string> args = {kBinary, "-p", dir_.path() + "/", "-c",
                                     config,  "-e", dir_ / "error.log"};
    // argv points into the strings of args, so args must stay alive until posix_spawn returns. The
    // final nullptr terminates the list, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary, nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms for at most 10 s. A WNOHANG waitpid that returns the pid means the child
    // has already exited and been reaped, so the try ends at once instead of waiting out the
    // limit.
    while (std::chrono::steady_clock::now() < limit) {
        if (Accepts(port_)) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it gave up (the port was taken?)
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout the child is still running: kill and reap it so the next try starts without it.
    StopProcess();
    return false;
}

void NginxProcess::StopProcess() {
    // This guard matters: kill with pid 0 would signal the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // fast shutdown: open connections are closed at once
    int status = 0;
    // A blocking wait reaps the child, so no zombie is left behind and pid_ can be cleared.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace httptest

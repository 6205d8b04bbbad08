/*
 * Runs and supervises external programs for benchmarks: ChildProcess forks and execs a program
 * with its output sent to a file or to a pipe that ReadLine splits into lines, and Stop, Wait or
 * the destructor reap it. Each started child is recorded in a fixed table of atomic pids, so the
 * stop-signal handler can send SIGTERM to all of them and raise the flag that ReadLine,
 * WaitForListener and the benchmark's loops check. TempDir makes and removes a scratch directory,
 * FreeLoopbackPort and WaitForListener find a port and wait for a server on it, and the /proc
 * readers give a process's memory and CPU time.
 */
#include "bench/bench_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Running children, for the signal handler: a fixed table of atomics because the
// handler may take nothing else.
constexpr int kMaxChildren = 16;
// Zero marks a free slot; static storage starts every slot at zero.
std::atomic<pid_t> gChildren[kMaxChildren];
std::atomic<bool> gStop{false};

// Uses only atomic loads and kill, which a signal handler may call.
void OnStopSignal(int) {
    gStop = true;
    for (auto& child : gChildren) {
        const pid_t pid = child.load();
        if (pid > 0) kill(pid, SIGTERM);
    }
}

// Claims the first slot holding 0; when all 16 are taken the pid is not recorded and the handler
// will not signal that child.
void Register(pid_t pid) {
    for (auto& child : gChildren) {
        pid_t empty = 0;
        if (child.compare_exchange_strong(empty, pid)) return;
    }
}

// Clears only the slot that holds exactly this pid.
void Unregister(pid_t pid) {
    for (auto& child : gChildren) {
        pid_t expected = pid;
        if (child.compare_exchange_strong(expected, 0)) return;
    }
}

// Clamped to 0 because poll treats a negative timeout as waiting forever; past the deadline it now
// returns at once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return gStop.load(); }

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::Start(const std::vector<std::string>& argv, const std::string& outPath,
                         const std::string& errPath) {
    // One object tracks one process: a child still running from an earlier Start is ended first.
    Stop();
    int pipeEnds[2] = {-1, -1};
    // The child dup2s the write end onto stdout, and dup2 drops close-on-exec on the copy, so
    // stdout survives execv while the original pipe ends close.
    if (outPath.empty() && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Everything the child touches is made before fork: after it, only calls that are
    // safe in a copy of a possibly threaded process.
    std::vector<char*> args;
    // The pointers stay valid because `argv` outlives the call; execv takes non-const char
    // pointers.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        if (pipeEnds[0] >= 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // The child is killed if the forking thread dies; the getppid check covers a parent that
        // died before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = outPath.empty() ? pipeEnds[1]
                                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 for a failed redirect and 127 for a failed execv, so Wait reports them as exit
        // codes; execv does not search PATH.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The handlers of the benchmark do not belong in the program it runs.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        execv(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    Register(pid);
    if (outPath.empty()) {
        // Closing the parent's write end lets read return 0 once the child exits instead of
        // blocking.
        close(pipeEnds[1]);
        outPipe_ = pipeEnds[0];
    }
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines already buffered are returned before polling, so one large read serves several
        // calls.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (outPipe_ < 0 || StopRequested()) return false;
        pollfd p{outPipe_, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        // An interrupting signal re-checks the buffer and StopRequested, so a stop signal ends the
        // wait.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char bytes[4096];
        const ssize_t n = read(outPipe_, bytes, sizeof bytes);
        // 0 means every writer has closed; a partial last line stays in pending_ and is not
        // returned.
        if (n <= 0) return false;
        pending_.append(bytes, static_cast<size_t>(n));
    }
}

int ChildProcess::Reap(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // An error other than EINTR (such as a child already reaped elsewhere) also forgets the
        // process and returns -1; 0 means it still runs.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            const bool reaped = done == pid_;
            Forget();
            return reaped ? status : -1;
        }
        if (Clock::now() >= deadline) return -1;
        // waitpid has no timeout, so it is polled every 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ChildProcess::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const int status = Reap(timeoutMs);
    // Reap forgets the pid only when the process is gone, so a pid still set means the time ran
    // out.
    if (pid_ > 0) {
        Stop();
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Example: exit(3) gives 3; death by SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void ChildProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Reap(5000);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Reap(5000);
    }
    // Runs even when SIGKILL was not reaped within 5 s, so the slot is freed and the pipe closed
    // anyway.
    Forget();
}

void ChildProcess::Forget() {
    if (pid_ > 0) Unregister(pid_);
    pid_ = -1;
    if (outPipe_ >= 0) close(outPipe_);
    outPipe_ = -1;
    pending_.clear();
}

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp replaces the six X's in place in the string's buffer.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick an unused port; getsockname reads back which one.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

bool WaitForListener(int port, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!StopRequested()) {
        // A fresh socket for each attempt, since a socket whose connect failed is not reused.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(port);
        const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                                  sizeof address) == 0;
        if (fd >= 0) close(fd);
        if (connected) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

long ProcStatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        // std::stol skips the blanks and stops at " kB": "VmRSS:    1234 kB" gives 1234; a missing
        // file or field gives -1.
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

double ProcCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: fields are counted after its closing ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // close + 2 skips ") ", so the stream starts at field 3; fields 14 and 15 are user and system
    // time in clock ticks, e.g. 250 + 50 ticks at 100 per second give 3.0 s.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void WriteFileOrThrow(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // flush reports a failed open or write through the stream's state.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace bench

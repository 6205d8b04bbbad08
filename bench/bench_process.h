// What a benchmark that drives real programs (the resource service, nginx, wrk, curl)
// needs around them: child processes it starts and always ends, a temporary directory it
// always removes, a free loopback port and the kernel's figures for a process.
//
// Threads: ChildProcess, TempDir and InstallStopHandlers belong to the main thread (the
// one that forks: a child dies with it); StopRequested and the /proc readings may be
// called from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// SIGINT, SIGTERM and SIGHUP end every running child at once and make StopRequested
// true, so that the benchmark's loops end and its destructors clean up. SIGPIPE is
// ignored (writes to a closed socket fail instead).
void InstallStopHandlers();
bool StopRequested();

// One child process. Started with stdin from /dev/null; it is sent SIGKILL by the
// kernel if the benchmark's main thread dies first, and SIGTERM (then SIGKILL) by Stop
// or the destructor.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs argv[0] (a path) with `argv`. Standard output goes to `outPath`, or to a pipe
    // read with ReadLine when `outPath` is empty; standard error goes to `errPath`.
    // Throws std::runtime_error when the process cannot be made.
    void Start(const std::vector<std::string>& argv, const std::string& outPath,
               const std::string& errPath);
    // One line of the output pipe, without its line end. False at the end of the
    // output, on time-out or on a stop signal.
    bool ReadLine(std::string& line, int timeoutMs);
    // Waits for the process to end by itself. Its exit code, 128 + the signal's number
    // when a signal ended it, or -1 when it still ran after `timeoutMs` (it is stopped
    // then) or could not be waited for.
    int Wait(int timeoutMs);
    // SIGTERM, up to 5 s for the process to end, then SIGKILL; reaps it.
    void Stop();

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

private:
    // Reaps the process if it ended within `timeoutMs`; its wait status, or -1.
    int Reap(int timeoutMs);
    void Forget();

    pid_t pid_ = -1;
    int outPipe_ = -1;
    std::string pending_;  // output read past the last line returned
};

// A directory made under /tmp and removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort();
// True once a connection to 127.0.0.1:port succeeds, false after `timeoutMs`.
bool WaitForListener(int port, int timeoutMs);

// A "Vm..." figure of /proc/PID/status in KiB (field "VmRSS", "VmHWM"), or -1.
long ProcStatusKiB(pid_t pid, const char* field);
// User plus system CPU time the process has used, in seconds, or -1.
double ProcCpuSeconds(pid_t pid);

// Writes `size` bytes to `path`; throws std::runtime_error on failure.
void WriteFileOrThrow(const std::string& path, const void* data, size_t size);

}  // namespace bench

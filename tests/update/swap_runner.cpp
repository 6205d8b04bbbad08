#include "tests/update/swap_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/fixtures.h"

extern char** environ;

namespace updatetest {
namespace {

pid_t Spawn(const char* path, std::string a0, std::string a1) {
    char* argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error(std::string("cannot start ") + path);
    }
    return pid;
}

}  // namespace

OldProcess::OldProcess() : pid_(Spawn("/bin/sleep", "sleep", "120")) {}

OldProcess::~OldProcess() { End(); }

void OldProcess::End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

pid_t StartScript(const std::string& script) { return Spawn("/bin/sh", "sh", script); }

int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForFile(const std::string& path) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ProgramWritingMarker(const std::string& marker, const std::string& word) {
    // Written aside and renamed, so that a waiter never sees it half written.
    const std::string part = testsupport::ShellQuote(marker + ".part");
    return "#!/bin/sh\necho " + word + " > " + part + " && mv " + part + " " +
           testsupport::ShellQuote(marker) + "\n";
}

}  // namespace updatetest

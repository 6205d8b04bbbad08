// launcher-tool resource-service: the service as a program of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fileserver/protocol_constants.h"
#include "tests/support/fixtures.h"
#include "tests/support/protocol_client.h"

namespace {

using testsupport::BuiltProgram;

// Runs launcher-tool with `args`, its stdout on a pipe.
struct Child {
    // `pid` stays -1 and `out` null when the pipe cannot be created, so Line then returns "".
    pid_t pid = -1;
    FILE* out = nullptr;

    // In the child, the pipe's write end replaces stdout and argv[0] is the built program. If exec
    // fails, the child exits with 127.
    explicit Child(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        args.insert(args.begin(), BuiltProgram("launcher-tool"));
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            ::close(fds[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(fds[1]);
        out = fdopen(fds[0], "r");
    }
    std::string Line() {
        char line[256] = "";
        // Reads at most 255 characters of one line; returns "" at end of file.
        return out && std::fgets(line, sizeof line, out) ? line : "";
    }
    // Sends the signal and reaps the child. Returns its exit status, or -1 if a signal ended it.
    int Stop(int signal) {
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Child() {
        // Kills and reaps a child that Stop has not already reaped.
        if (pid > 0) Stop(SIGKILL);
        if (out) fclose(out);
    }
};

// For each signal: start the tool on port 0, read the port from its first stdout line, pass the
// check bytes and read the greeting, then expect exit status 0 after the signal.
TEST(ResourceServiceTool, ServesUntilTerminatedThenExitsCleanly) {
    testsupport::TempDir dir;
    for (int signal : {SIGTERM, SIGINT}) {
        Child tool({"resource-service", "--port", "0", "--dir", dir.path()});
        const std::string line = tool.Line();
        ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
        const int port = std::atoi(line.c_str() + std::strlen("listening on 127.0.0.1:"));
        testsupport::ProtocolClient client;
        ASSERT_TRUE(client.Connect(port));
        ASSERT_TRUE(client.Verify());
        auto greeting = client.Read(4);
        ASSERT_TRUE(greeting);
        EXPECT_EQ(std::memcmp(greeting->data(), fileserver::kGreeting, 4), 0);
        EXPECT_EQ(tool.Stop(signal), 0);
    }
}

TEST(ResourceServiceTool, ProtocolInfoAndMisuse) {
    const auto info =
        testsupport::RunCommand(testsupport::ShellQuote(BuiltProgram("launcher-tool")) +
                                " resource-service --protocol-info");
    // Protocol info exits with 0 and names the check bytes, the greeting and both mask tables.
    EXPECT_EQ(info.exitCode, 0);
    for (const char* field : {"\"clientCheck\": \"OVXC\"", "\"greeting\": \"OVXS\"",
                              "\"cacheMask\": [", "\"movieMask\": ["}) {
        EXPECT_NE(info.out.find(field), std::string::npos) << field << "\n" << info.out;
    }
    const auto bad = testsupport::RunCommand(
        testsupport::ShellQuote(BuiltProgram("launcher-tool")) + " resource-service --port 70000");
    // A port above 65535 exits with 2, and stderr names the option.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--port"), std::string::npos);
}

}  // namespace

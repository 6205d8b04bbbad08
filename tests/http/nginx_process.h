// A real nginx serving a folder on a free 127.0.0.1 port, for the tests that need a real
// content server. The constructor starts it as a child process (one process, not a
// daemon, its configuration, logs and scratch folders in a temporary folder) and waits
// until it accepts connections; the destructor stops it. Test thread only.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/fixtures.h"

namespace httptest {

class NginxProcess {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";
    static bool Installed();

    // Throws std::runtime_error with nginx's error log when it does not come up.
    explicit NginxProcess(const std::string& root);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    std::string Url(const std::string& path) const;

private:
    bool TryStart(const std::string& root);
    void StopProcess();

    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace httptest

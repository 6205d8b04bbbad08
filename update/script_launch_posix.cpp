// posix_spawn of the update script.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include "orvex/log.h"
#include "update/script_launch.h"

extern char** environ;

namespace update {

bool StartUpdateScript(const std::string& scriptPath) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    // A session of its own: closing the terminal the launcher came from does
    // not end the swap halfway.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string shell = "sh", script = scriptPath;
    char* argv[] = {shell.data(), script.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        orvex::LogError(error, "cannot start the update script %s", scriptPath.c_str());
        return false;
    }
    orvex::LogMessage(orvex::kLogInfo, "update script %s started (process %d)", scriptPath.c_str(),
                      static_cast<int>(pid));
    return true;
}

}  // namespace update

// Starting the update script as the launcher ends. Called once by the exit
// sequence on the user-interface thread.
#pragma once

#include <string>

namespace update {

// Starts `sh scriptPath` as a process of its own session with no terminal
// (standard streams on /dev/null) and does not wait for it. False, with the
// reason logged, when it cannot be started.
bool StartUpdateScript(const std::string& scriptPath);

}  // namespace update

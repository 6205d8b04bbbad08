// Reads the configuration of a packed executable for the operator's commands that
// work with one deployment (cipher, index, load). Main thread only (it swaps the
// process-wide message box while it runs).
#pragma once

#include <string>

#include "config/launcher_config.h"

namespace tools {

// Opens the package appended to `exe`, loads "config/cg.txt" and reads the settings.
// False with `error` naming the file and the reason (the launcher's own message).
bool ReadDeploymentConfig(const std::string& exe, config::LauncherConfig& config,
                          std::string& error);

}  // namespace tools

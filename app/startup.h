// The first steps of the launcher's start-up: open the package appended to
// the executable, load "config/cg.txt" and read the settings. Failures are
// reported through the platform message box. User-interface thread.
#pragma once

#include <string>

#include "config/launcher_config.h"

namespace app {

// Runs the steps on the executable at `exePath` (the running program when
// empty). False at the first step that fails.
bool LoadDeployment(config::LauncherConfig& config, const std::string& exePath = {});

}  // namespace app

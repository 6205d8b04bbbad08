// Starting the launcher at log-on, switched from the game window's menu: an
// XDG autostart entry (CONFIG_HOME/autostart/NAME.desktop, NAME = the
// executable's file name without extension) that runs the executable with
// "/autorun", mirrored as "AutoBoot" in section "Setup" of "config.ini" in
// the settings directory (see DataBaseDirectory). The game window reads the
// mirror, never the entry. User-interface thread.
#pragma once

#include <string>

#include "platform/executable_path.h"

namespace app {

// config.ini's "AutoBoot" read as a number (0 when missing): true when 1 or more.
bool ReadAutoBoot(const std::string& exePath = platform::ExecutablePath());

// Flips `flag`: when it was set, clears it, removes the autostart entry and
// writes "AutoBoot" = "0"; otherwise sets it, writes the entry (making the
// autostart folder when missing) and "AutoBoot" = "1". Other contents of
// config.ini stay. Failures are logged, not reported.
void ToggleAutoBoot(bool& flag, const std::string& exePath = platform::ExecutablePath());

// Where the autostart entry and the settings file of `exePath` live.
std::string AutostartEntryPath(const std::string& exePath);
std::string SettingsFilePath(const std::string& exePath);

}  // namespace app

// The user's folders as the XDG base-directory and user-dirs conventions name
// them: the home directory, the configuration home (autostart entries live
// below it) and the desktop folder (desktop launchers). Read from the
// environment and from user-dirs.dirs on every call, so a test that points
// HOME and XDG_CONFIG_HOME at a private folder sees only that folder.
// Stateless; any thread (as long as nobody changes the environment meanwhile).
#pragma once

#include <string>

namespace platform {

// $HOME, else the password database's entry; "" when neither is known.
std::string HomeDirectory();

// $XDG_CONFIG_HOME when it is an absolute path, else HOME/.config.
std::string ConfigHomeDirectory();

// XDG_DESKTOP_DIR from CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute
// path), else HOME/Desktop. Never ends with '/' (except for "/" itself).
std::string DesktopDirectory();

}  // namespace platform

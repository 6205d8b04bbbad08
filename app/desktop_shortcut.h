// The desktop shortcut to the launcher: a launcher entry (".desktop" file) in
// the XDG desktop folder. Start-up looks for one that already runs the
// executable and makes one when none does. User-interface thread.
#pragma once

#include <string>

namespace app {

// How many entries of the desktop folder are examined at most.
inline constexpr int kShortcutScanLimit = 1002;

// True when one of the first kShortcutScanLimit ".desktop" files of
// `desktopDir` (in name order) has an Exec line whose program is exactly
// `exePath`. False for an empty text or an unreadable folder.
bool FindDesktopShortcut(const std::string& exePath, const std::string& desktopDir);

// The shortcut's display name: `initname` (in the locale's character set)
// when it is not empty, else the executable's file name without extension.
std::string ShortcutName(const std::string& initname, const std::string& exeName);
// desktopDir/NAME.desktop, with any '/' of the name replaced by '_' so that
// the file stays in the desktop folder.
std::string ShortcutPath(const std::string& desktopDir, const std::string& name);

// Writes (or replaces) a launcher entry at `linkPath` named `name` that runs
// `target` without arguments, executable and marked trusted as desktops
// require before they run it. Failures are logged, not reported.
void CreateShortcut(const std::string& target, const std::string& linkPath,
                    const std::string& name);

}  // namespace app

// The embedded browser's emulation level. Windows keeps a per-executable
// value in the registry that makes the Internet Explorer control emulate a
// given version; the value follows from the installed browser's major
// version. The embedded browser here (WebKit) has no such level, so this
// backend computes nothing to write and says so in the log. User-interface
// thread (start-up, when BoRegedit is on).
#pragma once

#include <string>

namespace app {

// The leading decimal number of a browser version text (atoi rules).
int BrowserMajorVersion(const std::string& versionText);

// The emulation value for a major version: 8 -> 8000, 9 -> 9000,
// 10 -> 10000, any other above 7 -> 10001; 0 (nothing to write) for 7 or less.
unsigned BrowserEmulationValue(int major);

// Sets the emulation level for the executable named `valueName`.
void SetBrowserEmulation(const std::string& valueName);

}  // namespace app

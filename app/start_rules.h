// Start-up decisions that need no window and no file: which start URL (if
// any) comes from `firstUrl` and the command line, whether the launcher
// starts hidden, and the folder rules of the local resource directory and of
// the settings file. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace app {

struct StartDecision {
    std::string startUrl;      // empty: no start URL
    bool startHidden = false;  // started at log-on with "/autorun"
};

// `args` is the command line with the program's name first. A `firstUrl` of
// two or more bytes is the start URL; of one byte, the first argument that is
// not a switch ('/' or '-' first) is, when it is not empty; of none, a second
// argument equal to "/autorun" (exactly) starts hidden.
StartDecision DecideStart(const std::string& firstUrl, const std::vector<std::string>& args);

// Everything before the last '/' of `path` ("" when there is none).
std::string DirectoryOf(const std::string& path);
// Everything after the last '/' of `path`.
std::string FileNameOf(const std::string& path);
// `name` up to its last '.' (all of it when it has none).
std::string StemOf(const std::string& name);

// The folder that holds the resource directory and config.ini, ending with
// '/': the executable's directory, except when that is the desktop folder
// itself; then `home`, the nearest thing this system has to the root of the
// desktop's drive. Directories are compared exactly (paths are
// case-sensitive here) after dropping final '/' characters.
std::string DataBaseDirectory(const std::string& exeDir, const std::string& desktopDir,
                              const std::string& home);

}  // namespace app

// The texts of the script that swaps a verified update in after the launcher
// has ended: the Windows batch file and its POSIX sh equivalent. Only texts
// here; writing them is the self-update's job, starting one the exit
// sequence's (script_launch.h). Stateless; any thread.
#pragma once

#include <string>

namespace update {

// The script file in the resource directory, and the previous executable
// kept beside the executable by the swap. Start-up deletes leftovers of both.
#ifdef _WIN32
inline constexpr char kUpdateScriptName[] = "Launcher_update.bat";
#else
inline constexpr char kUpdateScriptName[] = "Launcher_update.sh";
#endif
inline constexpr char kBackupName[] = "Launcher_back_up.exe";

// The Windows batch file, lines ending in CR LF: wait a moment, rename the
// download D (in the resource directory R) to the executable's name N, move
// it over the executable's path P, start P. In the last three lines every
// backslash is written twice and every '%' twice, so that the command
// interpreter expands nothing that a path holds.
std::string BuildUpdateBatch(const std::string& download, const std::string& exeName,
                             const std::string& exePath, const std::string& resourceDir);

struct SwapPaths {
    std::string download;  // the verified download
    std::string target;    // the executable's full path
    std::string backup;    // where the previous executable is kept
};

// The sh script: waits until process `pid` (the launcher) has ended, keeps
// the executable as `backup`, puts the download in its place through a copy
// beside it (keeping the old file's permission bits plus the owner's run bit)
// and an atomic rename, removes the download and starts the new executable.
// When a step fails before the rename, the executable stays as it was. Every
// path is a single-quoted shell word, so no character of a path changes what
// the script does.
std::string BuildUpdateScript(const SwapPaths& paths, long pid);

// `text` as one single-quoted sh word.
std::string QuoteForShell(const std::string& text);

}  // namespace update

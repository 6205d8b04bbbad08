// Start URL, hidden start and folder rules of start-up.
#include "app/start_rules.h"

namespace app {
namespace {

// Keeps at least one character, so "/" stays "/", "//" becomes "/" and "a/b//" becomes "a/b".
std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsSwitch(const std::string& arg) { return !arg.empty() && (arg[0] == '/' || arg[0] == '-'); }

}  // namespace

StartDecision DecideStart(const std::string& firstUrl, const std::vector<std::string>& args) {
    StartDecision decision;
    if (firstUrl.size() >= 2) {
        decision.startUrl = firstUrl;
    } else if (firstUrl.size() == 1) {
        // Starts at 1 to skip the program's name; with firstUrl "x" and args {"prog", "-v",
        // "game"} the start URL is "game".
        for (size_t i = 1; i < args.size(); ++i) {
            if (IsSwitch(args[i])) continue;
            decision.startUrl = args[i];  // only the first one counts, even when empty
            break;
        }
    } else {
        decision.startHidden = args.size() >= 2 && args[1] == "/autorun";
    }
    return decision;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path comes back.
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string StemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }

std::string DataBaseDirectory(const std::string& exeDir, const std::string& desktopDir,
                              const std::string& home) {
    const std::string dir = WithoutFinalSlash(exeDir);
    const std::string base = dir == WithoutFinalSlash(desktopDir) ? WithoutFinalSlash(home) : dir;
    // Example: exeDir "/home/u/Desktop/" equals desktopDir "/home/u/Desktop", so home "/home/u" is
    // used and "/home/u/" returned; a base of "/" gets no second '/'.
    return base == "/" ? base : base + "/";
}

}  // namespace app

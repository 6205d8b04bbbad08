// XDG folders on POSIX systems.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/xdg_dirs.h"

namespace platform {
namespace {

std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of `XDG_DESKTOP_DIR="..."` in a user-dirs.dirs line, with "$HOME"
// expanded and backslash escapes resolved; "" when the line is another key or
// the value is neither "$HOME/..." nor absolute (the format allows nothing else).
std::string DesktopEntryOf(const std::string& line, const std::string& home) {
    static const std::string kKey = "XDG_DESKTOP_DIR=\"";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) return {};
    std::string value;
    for (size_t i = start + kKey.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        return home + value.substr(5);
    }
    return !value.empty() && value[0] == '/' ? value : std::string();
}

}  // namespace

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return WithoutFinalSlash(home);
    }
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? WithoutFinalSlash(entry->pw_dir) : "";
}

std::string ConfigHomeDirectory() {
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && dir[0] == '/') {
        return WithoutFinalSlash(dir);
    }
    return HomeDirectory() + "/.config";
}

std::string DesktopDirectory() {
    const std::string home = HomeDirectory();
    std::ifstream dirs(ConfigHomeDirectory() + "/user-dirs.dirs");
    std::string line, desktop;
    while (std::getline(dirs, line)) {
        const std::string value = DesktopEntryOf(line, home);
        if (!value.empty()) desktop = value;  // the last assignment wins, as in a shell
    }
    return WithoutFinalSlash(desktop.empty() ? home + "/Desktop" : desktop);
}

}  // namespace platform

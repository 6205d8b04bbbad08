#include <sys/stat.h>

#include <cerrno>

#include "config/files.h"

namespace config {
namespace {

constexpr size_t kMaxPath = 4095;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one directory. Another thread may make the same one at the same
// moment, so "already exists" counts as success when it is a directory.
bool MakeOne(const std::string& prefix) {
    struct stat st {};
    if (stat(prefix.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(prefix.c_str(), 0755) == 0) return true;
    return errno == EEXIST && IsDirectory(prefix);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool MakeDirectories(const std::string& path) {
    if (path.size() > kMaxPath) return false;
    std::string prefix;
    prefix.reserve(path.size());
    size_t i = 0;
    if (!path.empty() && IsSeparator(path[0])) prefix = "/";
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i])) ++i;
        const size_t start = i;
        while (i < path.size() && !IsSeparator(path[i])) ++i;
        if (i == start) break;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        prefix.append(path, start, i - start);
        if (prefix.back() == ':') continue;  // a drive: nothing to create
        if (!MakeOne(prefix)) return false;
    }
    return true;
}

}  // namespace config

/*
 * Pure string checks on client-supplied names and directories. IsSafeResourceName scans the
 * components in place, NormalizePath builds a list of components and joins it again with '/', and
 * IsInsideDirectory compares two normalised paths by prefix.
 */
#include "fileserver/path_rules.h"

#include <vector>

namespace fileserver {

bool IsSafeResourceName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // The loop runs while start <= size, so a trailing separator gives one last empty component.
    // "a/.." still reaches its final "..", and "a..b" is not refused because only a whole
    // component is compared.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string NormalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to pop climbs above the start, as in "a/../..". The empty
            // result is what IsInsideDirectory reads as not inside.
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = !path.empty() && (path[0] == '/' || path[0] == '\\') ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    // When every component cancels, as in "a/..", the result is "." rather than "", so only empty
    // input or an escaping path returns "".
    return out.empty() ? (path.empty() ? "" : ".") : out;
}

bool IsInsideDirectory(const std::string& dir, const std::string& root) {
    const std::string d = NormalizePath(dir), r = NormalizePath(root);
    if (d.empty() || r.empty()) return false;
    if (d == r) return true;
    // The '/' keeps a sibling such as "/res2" from matching the root "/res". A root of "/" already
    // ends in the separator.
    const std::string prefix = r == "/" ? r : r + "/";
    return d.compare(0, prefix.size(), prefix) == 0;
}

std::string WithTrailing(const std::string& text, char separator) {
    if (text.empty() || text.back() == separator) return text;
    return text + separator;
}

}  // namespace fileserver

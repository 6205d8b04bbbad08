// Rules for the names and directories that a game client sends: which
// resource names may become cache paths, and which local directories a
// connection may switch to. Stateless; any thread.
#pragma once

#include <string>

namespace fileserver {

// True when `name` may name a cached resource: not empty, not absolute on
// either separator, no ':' and no ".." component with either separator.
bool IsSafeResourceName(const std::string& name);

// `path` with '\' turned into '/', "." and empty components removed and ".."
// resolved; "" when ".." climbs above the start. A leading '/' stays.
std::string NormalizePath(const std::string& path);

// True when `dir` names `root` or a directory below it (both normalised).
bool IsInsideDirectory(const std::string& dir, const std::string& root);

// Appends `separator` unless `text` is empty or already ends with it.
std::string WithTrailing(const std::string& text, char separator);

}  // namespace fileserver

// File-system helpers used by start-up (the local resource directory) and by
// the HTTP client's writer thread. They hold no state; any thread.
#pragma once

#include <string>

namespace config {

// True when `path` names an existing file or directory.
bool FileExists(const std::string& path);

// Creates every missing directory along `path`. Both '/' and '\' separate
// components and repeated separators are skipped; a component ending with ':'
// (a Windows drive) is passed over. Fails when a prefix exists but is not a
// directory, when a directory cannot be created, or when the path is longer
// than 4095 bytes; directories made before the failure stay.
bool MakeDirectories(const std::string& path);

}  // namespace config

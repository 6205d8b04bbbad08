// A log hook that appends every message to a file, for hosts that offer a diagnostic log
// (for example `launcher --log FILE`).
//
// The module owns the open file. Each message becomes one line
// "YYYY-MM-DD HH:MM:SS.mmm [info|error|level N] text" (local time), flushed at once so a
// crash loses nothing. Install and remove from any thread, typically the main thread at
// start-up and shut-down.
#pragma once

#include <string>

namespace orvex {

// Opens path for appending (created when missing) and installs the file hook in place of
// any hook installed before; a file hook installed earlier is closed. Returns false, and
// changes nothing, when the file cannot be opened.
bool InstallFileLogHook(const std::string& path);

// Removes the file hook (if it is the one installed) and closes its file.
void RemoveFileLogHook();

}  // namespace orvex

// Whole-file reads and atomic whole-file writes for the tool. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// False with `error` set (naming the file) when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `parts` one after another to a temporary file beside `path` and
// renames it into place, so `path` is either the old file or the complete new
// one. `mode` is the new file's permission bits.
bool WriteFileAtomically(const std::string& path,
                         const std::vector<const std::vector<uint8_t>*>& parts, unsigned mode,
                         std::string& error);

}  // namespace tools

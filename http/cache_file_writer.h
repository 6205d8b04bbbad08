// Storing a downloaded body as a cache file.
//
// A cache file holds the body with its first bytes scrambled (fileserver/cache_scramble.h).
// It is written to a temporary file in the target folder and renamed into place, so a
// reader sees the old file or the complete new one, never a torn one, and a failed write
// leaves nothing behind. Nothing is synced to the disk: a cache file lost in a crash is
// fetched again. No state; any thread (the HTTP client's writer thread, the operator tool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace http {

// Writes `size` bytes of `data` to `path` in the cache's form, creating missing folders
// of its parent. The caller's bytes are not changed. False when any step failed; an
// existing file at `path` then stays as it was.
bool WriteCacheFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace http

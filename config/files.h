// File-system helpers used by start-up (the local resource directory), the
// HTTP client's writer thread, the loading stages, the self-update and the
// operator's tool. They hold no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace config {

// True when `path` names an existing file or directory.
bool FileExists(const std::string& path);

// Creates every missing directory along `path`. Both '/' and '\' separate
// components and repeated separators are skipped; a component ending with ':'
// (a Windows drive) is passed over. Fails when a prefix exists but is not a
// directory, when a directory cannot be created, or when the path is longer
// than 4095 bytes; directories made before the failure stay.
bool MakeDirectories(const std::string& path);

// Bytes owned by the caller, one part of a file to write.
struct ByteRange {
    ByteRange(const void* bytes, size_t length) : data(bytes), size(length) {}
    ByteRange(const std::vector<uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}
    ByteRange(const std::string& text) : data(text.data()), size(text.size()) {}
    const void* data;
    size_t size;
};

// Reads the whole file. False, with `error` naming the file and the reason,
// when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                   std::string* error = nullptr);

// Writes `parts` one after another to a temporary file beside `path` and
// renames it into place, so that a reader sees the old file or the complete new
// one, never a torn one. `mode` gives the new file's permission bits;
// `syncToDisk` makes the bytes durable before the rename (for files that must
// survive a crash; cache files are simply fetched again). False, with `error`
// naming the file and the reason, when any step fails; `path` then stays as it
// was and no temporary file is left. Creates no folder.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteRange> parts,
                         unsigned mode, bool syncToDisk, std::string* error = nullptr);

}  // namespace config

/*
 * Writes a body as a cache file. It makes any missing parent folders, scrambles a copy of the
 * leading bytes, and passes that head and the untouched remainder as two pieces to
 * config::WriteFileAtomically with mode 0644.
 */
#include <cstring>

#include "config/files.h"
#include "fileserver/cache_scramble.h"
#include "fileserver/protocol_constants.h"
#include "http/cache_file_writer.h"

namespace http {

bool WriteCacheFile(const std::string& path, const uint8_t* data, size_t size) {
    // Rejects an empty path, a path ending in a folder separator, and null data that claims bytes.
    if (path.empty() || path.back() == '/' || (data == nullptr && size > 0)) return false;
    const size_t slash = path.rfind('/');
    // A bare file name, or one directly under the root, has no parent folder to create.
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = path.substr(0, slash);
        if (!config::FileExists(parent) && !config::MakeDirectories(parent)) return false;
    }
    // Only the head is scrambled: it goes through a copy, the rest straight from the body.
    uint8_t head[fileserver::kCacheScrambleBytes];
    // For a 10-byte body with a larger head buffer, all 10 bytes are scrambled and the second
    // piece is empty.
    const size_t headSize = size < sizeof(head) ? size : sizeof(head);
    if (headSize > 0) std::memcpy(head, data, headSize);
    fileserver::CacheScramble(head, headSize);
    return config::WriteFileAtomically(path, {{head, headSize}, {data + headSize, size - headSize}},
                                       0644, false);
}

}  // namespace http

#include "fileserver/cache_scramble.h"

#include <cstdint>

#include "fileserver/protocol_constants.h"

namespace fileserver {

void CacheScramble(void* data, size_t size) {
    if (data == nullptr) return;
    const size_t words = (size < kCacheScrambleBytes ? size : kCacheScrambleBytes) / 4;
    auto* bytes = static_cast<uint8_t*>(data);
    // Byte by byte so that the little-endian word order holds on any host.
    for (size_t i = 0; i < words; ++i) {
        const uint32_t mask = kCacheScrambleMask[i % 4];
        for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] ^= static_cast<uint8_t>(mask >> (8 * b));
    }
}

}  // namespace fileserver

// The scramble applied to the first bytes of every file in the resource cache.
//
// Cached files hold their first kCacheScrambleBytes bytes XORed with a fixed mask, so
// that the cache is not a plain copy of the game's files. The same call scrambles and
// unscrambles. No state; any thread; the caller owns the bytes.
#pragma once

#include <cstddef>

namespace fileserver {

// Treats the first min(size, 256) bytes of `data` as whole 32-bit little-endian words and
// XORs word i with kCacheScrambleMask[i % 4]; a tail of 1 to 3 bytes stays unchanged.
void CacheScramble(void* data, size_t size);

}  // namespace fileserver

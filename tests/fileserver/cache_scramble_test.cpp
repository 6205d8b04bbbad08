/*
 * Checks CacheScramble, which XORs each whole four-byte word in the first 256 bytes with one of
 * four mask words. The word is chosen by word index modulo 4 and applied little-endian. A trailing
 * partial word and everything past 256 bytes stay as they are, and a second call restores the
 * input.
 */
#include "fileserver/cache_scramble.h"

#include <gtest/gtest.h>

#include <vector>

#include "fileserver/protocol_constants.h"

namespace {

std::vector<uint8_t> Ramp(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(CacheScramble, MasksWholeWordsOfTheFirst256BytesOnly) {
    // The sizes include zero and fall on both sides of a word boundary and of the 256-byte limit.
    for (size_t size : {0u, 1u, 3u, 4u, 5u, 100u, 103u, 255u, 256u, 258u, 1024u}) {
        const std::vector<uint8_t> plain = Ramp(size);
        std::vector<uint8_t> bytes = plain;
        fileserver::CacheScramble(bytes.data(), bytes.size());

        // For 103 bytes, 100 are masked; for 1024, 256.
        const size_t masked = (size < 256 ? size : 256) / 4 * 4;
        for (size_t i = 0; i < size; ++i) {
            const uint32_t word = fileserver::kCacheScrambleMask[(i / 4) % 4];
            const uint8_t mask = i < masked ? static_cast<uint8_t>(word >> (8 * (i % 4))) : 0;
            ASSERT_EQ(bytes[i], plain[i] ^ mask) << "size " << size << " byte " << i;
        }
        fileserver::CacheScramble(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, plain) << "size " << size;
    }
}

TEST(CacheScramble, WordsAreLittleEndian) {
    std::vector<uint8_t> zeros(8, 0);
    fileserver::CacheScramble(zeros.data(), zeros.size());
    const uint32_t first = fileserver::kCacheScrambleMask[0];
    EXPECT_EQ(zeros[0], first & 0xFF);
    EXPECT_EQ(zeros[3], first >> 24);
}

}  // namespace

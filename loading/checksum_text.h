// The checksum text of the content server ("hashkey.txt"): the check value of the game
// movie, one or more spaces, the check value of the hash dictionary. Stateless; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace loading {

struct Checksums {
    uint32_t movie = 0;
    uint32_t dict = 0;
};

// The first number is the text before the first space, the second the number right after
// the spaces (anything after its digits, such as a line end, is ignored). Each is read as
// a 64-bit integer (leading blanks and a sign allowed, reading stops at the first
// non-digit) and keeps its low 32 bits, so values written unsigned or signed compare
// alike. The text ends at its first zero byte. False when there is no space, or nothing
// after the spaces.
bool ParseChecksumText(const uint8_t* text, size_t length, Checksums& checksums);

}  // namespace loading

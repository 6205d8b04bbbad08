/*
 * Parses the checksum text into two 32-bit check values. The body is cut at its first zero byte or
 * at `length`, whichever comes first. The text before the first space gives the first value, and
 * the number after the run of spaces gives the second. Each value is read as a signed 64-bit
 * integer and then truncated to 32 bits.
 */
#include "loading/checksum_text.h"

#include <cstring>
#include <string>

namespace loading {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `pos` on, accumulated modulo 2^64 (only the low 32 bits are kept).
uint64_t ReadDigits(const std::string& text, size_t pos) {
    uint64_t value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    }
    return value;
}

uint64_t ReadInteger(const std::string& text, size_t pos) {
    while (pos < text.size() && std::strchr(" \t\n\v\f\r", text[pos]) != nullptr) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    const uint64_t value = ReadDigits(text, pos);
    // ~value + 1 is two's complement negation, so "-1" becomes 2^64-1, whose low 32 bits equal
    // those of "4294967295".
    return negative ? ~value + 1 : value;
}

}  // namespace

bool ParseChecksumText(const uint8_t* text, size_t length, Checksums& checksums) {
    if (text == nullptr) return false;
    const auto* chars = reinterpret_cast<const char*>(text);
    const std::string body(chars, strnlen(chars, length));
    const size_t space = body.find(' ');
    if (space == std::string::npos) return false;
    // This skips the whole run of spaces (tabs are not skipped), so for "12  34" space is 2 and
    // second is 4.
    const size_t second = body.find_first_not_of(' ', space);
    if (second == std::string::npos) return false;
    // Reading a substring keeps the first number from running past the space.
    checksums.movie = static_cast<uint32_t>(ReadInteger(body.substr(0, space), 0));
    checksums.dict = static_cast<uint32_t>(ReadInteger(body, second));
    return true;
}

}  // namespace loading

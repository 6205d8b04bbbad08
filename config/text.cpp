/*
 * Checks and repairs UTF-8 and converts between UTF-8 and the locale's character set.
 * SequenceLength decides which bytes form well-formed UTF-8. SanitizeUtf8 and Utf16Length both
 * walk text with it, so each byte that does not decode is handled the same way: as one U+FFFD, one
 * UTF-16 unit. When the locale is not UTF-8, conversion uses iconv, and a failed conversion falls
 * back to sanitizing, or to false for ToOemNarrow.
 */
#include "config/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "orvex/string/utf8.h"

namespace config {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are not).
size_t SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // For example, "\xE4\xB8\xAD" has lead 0xE4, so it gives 3. The lead bytes 0xC0 and 0xC1 and
    // those above 0xF4 fall to the final else.
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // 0xE0 needs at least 0xA0 so that it cannot be an overlong form. 0xED allows at most
        // 0x9F, which keeps out the surrogates U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // 0xF0 needs at least 0x90 to avoid overlong forms, and 0xF4 allows at most 0x8F so the
        // value stays at or below U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well-formed.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::string SanitizeUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        // Only one byte is skipped per replacement. A text ending in "\xE4\xB8" therefore gets two
        // U+FFFD, because the stray 0xB8 is then invalid as a lead byte.
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Only the exact names "UTF-8" and "utf8" count as UTF-8.
bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Converts with iconv; false when a character cannot be converted.
bool Convert(const char* to, const char* from, const std::string& text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte plus 16 is the room allowed. If the output would need more,
    // iconv fails and the whole conversion returns false, with no partial result.
    std::vector<char> buffer(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return false;
    out.assign(buffer.data(), buffer.size() - outLeft);
    return true;
}

}  // namespace

std::string ToWide(const std::string& text, bool fromUtf8) {
    // ASCII is returned unchanged without any locale query.
    if (IsAscii(text)) return text;
    if (!fromUtf8 && !LocaleIsUtf8()) {
        std::string converted;
        if (Convert("UTF-8", nl_langinfo(CODESET), text, converted)) return converted;
    }
    // A locale text that iconv refuses is still shown, as UTF-8 with its bad bytes replaced.
    return SanitizeUtf8(text);
}

bool ToOemNarrow(const std::string& text, char* buffer, size_t capacity) {
    std::string converted;
    if (IsAscii(text) || LocaleIsUtf8()) {
        converted = SanitizeUtf8(text);
    } else if (!Convert(nl_langinfo(CODESET), "UTF-8", text, converted)) {
        return false;
    }
    // The size is checked after converting. "abc" needs a capacity of 4 because of its terminating
    // zero.
    if (buffer == nullptr || converted.size() + 1 > capacity) return false;
    std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    return true;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    // Text within the limit is returned as it is, without checking its encoding.
    if (text.size() <= maxBytes) return text;
    return text.substr(0, static_cast<size_t>(orvex::string::Utf8BoundaryLength(
                              text.data(), static_cast<int>(maxBytes))));
}

size_t Utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        // A 4-byte sequence is a code point above U+FFFF, which takes a surrogate pair. So "a"
        // followed by U+1F600 counts as 3 units.
        units += (n == 4) ? 2 : 1;
        i += n ? n : 1;
    }
    return units;
}

}  // namespace config

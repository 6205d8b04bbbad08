#include <langinfo.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "orvex/string/charset.h"

namespace orvex::string::detail {
namespace {

// Bytes needed for c in UTF-8, or 0 for a surrogate or a value beyond Unicode.
int Utf8Length(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    if (c < 0x10000) return 3;
    if (c <= 0x10FFFF) return 4;
    return 0;
}

char* ToUtf8(const wchar_t* text) {
    size_t bytes = 1;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const int n = Utf8Length(static_cast<uint32_t>(*p));
        if (n == 0) return nullptr;
        bytes += static_cast<size_t>(n);
    }
    char* out = static_cast<char*>(std::malloc(bytes));
    if (out == nullptr) return nullptr;
    unsigned char* q = reinterpret_cast<unsigned char*>(out);
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const uint32_t c = static_cast<uint32_t>(*p);
        switch (Utf8Length(c)) {
            case 1:
                *q++ = static_cast<unsigned char>(c);
                break;
            case 2:
                *q++ = static_cast<unsigned char>(0xC0 | (c >> 6));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
            case 3:
                *q++ = static_cast<unsigned char>(0xE0 | (c >> 12));
                *q++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
            default:
                *q++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *q++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
        }
    }
    *q = '\0';
    return out;
}

char* WithLocale(const wchar_t* text) {
    const size_t length = std::wcslen(text);
    char* out = static_cast<char*>(std::malloc(length * MB_LEN_MAX + 1));
    if (out == nullptr) return nullptr;
    std::mbstate_t state{};
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const size_t n = std::wcrtomb(out + used, text[i], &state);
        if (n == static_cast<size_t>(-1)) {
            std::free(out);
            return nullptr;
        }
        used += n;
    }
    out[used] = '\0';
    return out;
}

}  // namespace

char* WideToMultibyte(const wchar_t* text) {
    // A program that never called setlocale runs in the "C" locale, whose charset is
    // ASCII; the program's texts are UTF-8, so encode them as such instead of failing.
    // nl_langinfo reads the calling thread's locale and changes nothing global.
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        return ToUtf8(text);
    }
    return WithLocale(text);
}

}  // namespace orvex::string::detail

/*
 * Both text classes route every allocation through their Reallocate hook, which frees on size 0
 * and aborts when out of memory. A buffer is therefore either null or a live block holding a
 * zero-terminated text. ToAnsi gets the multibyte form from the platform converter and copies it
 * into the target with Assign.
 */
#include "orvex/string/strings.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "orvex/string/charset.h"

namespace orvex::string {
namespace {

void* HeapReallocate(void* pointer, size_t bytes) {
    // A size of 0 is handled as a free that returns null, so realloc never sees a zero size.
    if (bytes == 0) {
        std::free(pointer);
        return nullptr;
    }
    void* result = std::realloc(pointer, bytes);
    if (result == nullptr) std::abort();
    return result;
}

}  // namespace

void* CAnsiString::Reallocate(void* pointer, size_t bytes) {
    return HeapReallocate(pointer, bytes);
}

// Storing the null result leaves buffer null after the free.
CAnsiString::~CAnsiString() { buffer = static_cast<char*>(Reallocate(buffer, 0)); }

void CAnsiString::Assign(const char* text) {
    if (text == nullptr) {
        buffer = static_cast<char*>(Reallocate(buffer, 0));
        return;
    }
    // A fresh block first: text may point into the old one.
    const size_t bytes = std::strlen(text) + 1;
    // The new block is allocated while the old one is still valid, so Assign(buffer + 2) copies
    // from live memory.
    char* copy = static_cast<char*>(Reallocate(nullptr, bytes));
    std::memcpy(copy, text, bytes);
    Reallocate(buffer, 0);
    buffer = copy;
}

CWideString::CWideString(const wchar_t* text) {
    if (text == nullptr) return;
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    buffer = static_cast<wchar_t*>(Reallocate(nullptr, bytes));
    std::memcpy(buffer, text, bytes);
}

void* CWideString::Reallocate(void* pointer, size_t bytes) {
    return HeapReallocate(pointer, bytes);
}

CWideString::~CWideString() { buffer = static_cast<wchar_t*>(Reallocate(buffer, 0)); }

CAnsiString* CWideString::ToAnsi(CAnsiString* target) const {
    if (target == nullptr) target = new CAnsiString();
    // Null and empty wide texts both leave the target's buffer null, never holding an allocated
    // empty string.
    if (buffer == nullptr || buffer[0] == L'\0') {
        target->Assign(nullptr);
        return target;
    }
    char* converted = detail::WideToMultibyte(buffer);
    target->Assign(converted);  // null after a failed conversion: empties the target
    // The converter's block comes from malloc and Assign has copied it, so it is freed here; after
    // a failed conversion it is null.
    std::free(converted);
    return target;
}

}  // namespace orvex::string

// Minimal owning text classes, used to pass a host name to the name resolver.
//
// Each object owns its buffer (C heap, zero-terminated, or null for the empty text) and
// frees it in its destructor. An object belongs to one thread at a time.
#pragma once

#include <cstddef>

namespace orvex::string {

class CAnsiString {
public:
    char* buffer = nullptr;  // multibyte text in the locale's charset (UTF-8 here), or null

    CAnsiString() = default;
    explicit CAnsiString(const char* text) { Assign(text); }
    CAnsiString(const CAnsiString&) = delete;
    CAnsiString& operator=(const CAnsiString&) = delete;

    // bytes 0 frees pointer and returns null; otherwise realloc (aborts when out of memory).
    virtual void* Reallocate(void* pointer, size_t bytes);
    virtual ~CAnsiString();

    // Copies text (text may point into buffer); null empties the string.
    void Assign(const char* text);
};

class CWideString {
public:
    wchar_t* buffer = nullptr;  // or null for the empty text

    CWideString() = default;
    // Copies text; null gives the empty text.
    explicit CWideString(const wchar_t* text);
    CWideString(const CWideString&) = delete;
    CWideString& operator=(const CWideString&) = delete;

    virtual void* Reallocate(void* pointer, size_t bytes);
    virtual ~CWideString();

    // Converts to the locale's multibyte charset into target and returns target. Without
    // a target it returns a new CAnsiString that the caller owns and deletes. ASCII
    // passes unchanged in every locale; in the "C" locale the text is encoded as UTF-8.
    // An empty text or a failed conversion (a character the charset cannot hold) empties
    // the target.
    CAnsiString* ToAnsi(CAnsiString* target = nullptr) const;
};

}  // namespace orvex::string

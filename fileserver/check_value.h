// The check value of a resource file: what the hash index holds for it and what a cached
// copy must match to be served from the cache.
//
// For a file whose extension is on the suffix list the value is the zlib CRC-32 of its
// content; for any other file it is its size (low 32 bits). The process-wide suffix list
// is set once at start-up by the service facade (from the `suffix` setting) and read by
// the service's worker thread; the functions that take an explicit list hold no state.
// Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fileserver {

// The list the process starts with, the same as the setting's default.
constexpr char kDefaultSuffixes[] = "cbp,swf,zip,txt,dat";

// Replaces / returns the process-wide suffix list (comma-separated extensions).
void SetSuffixes(const std::string& list);
std::string Suffixes();

// True when `extension` equals one of the comma-separated entries of `list`. Blanks
// around an entry are ignored; letter case counts; an empty extension is never listed.
bool IsListedExtension(const std::string& extension, const std::string& list);
// True when `path`'s file name has a '.'; `extension` is then the text after the last
// one. Dots in folder names (such as ".cache") do not count.
bool ExtensionOf(const std::string& path, std::string& extension);

// The value for the resource at `path` (UTF-8, '/' separated). The extension is the text
// after the last '.' of the file name; a file name without '.' gives 0.
// With `data` (not null, length > 0): the CRC-32 of those bytes when the extension is
// listed, else `length`. Otherwise the file at `path` is read: the CRC-32 of its whole
// content when listed (with `scrambled`, the cache scramble is undone on the first bytes
// before they enter the CRC), else its size. A file that cannot be opened gives 0.
uint32_t CheckValue(const std::string& path, const void* data, size_t length, bool scrambled,
                    const std::string& suffixes);

// The same with the process-wide suffix list.
uint32_t CheckValue(const std::string& path, const void* data, size_t length, bool scrambled);

}  // namespace fileserver

// Text helpers shared by the configuration, the windows and the services.
//
// Inside the program every text is UTF-8 in a std::string. Configured texts
// are UTF-8 already; `initname` is taken in the locale's character set (the
// nearest meaning of the Windows ANSI code page). ToWide() turns either into
// the text the user interface takes, which on this platform is UTF-8 too.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace config {

// Converts narrow text for display: from UTF-8 when `fromUtf8`, else from the
// locale's character set. Bytes that do not decode become U+FFFD, as the
// Windows converter does; ASCII always passes unchanged.
std::string ToWide(const std::string& text, bool fromUtf8);

// Converts display text (UTF-8) to the locale's character set (the OEM code
// page of a console on Windows) into `buffer`. False, writing nothing, when the
// result with its terminating zero needs more than `capacity` bytes or a
// character has no form in that set.
bool ToOemNarrow(const std::string& text, char* buffer, size_t capacity);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// Length of UTF-8 `text` counted in UTF-16 code units (limits of the user
// interface are given in those units).
size_t Utf16Length(const std::string& text);

}  // namespace config

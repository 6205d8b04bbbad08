// Conversion to the locale's multibyte charset; internal to the string classes.
#pragma once

namespace orvex::string::detail {

// Returns a malloc'ed zero-terminated conversion of text that the caller frees, or null
// when a character cannot be converted. Platform file.
char* WideToMultibyte(const wchar_t* text);

}  // namespace orvex::string::detail

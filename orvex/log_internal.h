// Helpers shared by the log sources of the base library; not part of the public API.
#pragma once

namespace orvex::detail {

// Writes the operating system's text for an error code into scratch (zero-terminated)
// and returns its length in bytes. Platform file.
int SystemErrorText(int code, char* scratch, int size);

}  // namespace orvex::detail

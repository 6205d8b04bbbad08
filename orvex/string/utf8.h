// Where UTF-8 text may be cut. Stateless; any thread.
#pragma once

namespace orvex::string {

// Largest length <= `length` at which `text` does not end inside a UTF-8
// sequence (a run of bytes that is not UTF-8 at all is cut where the limit falls).
int Utf8BoundaryLength(const char* text, int length);

}  // namespace orvex::string

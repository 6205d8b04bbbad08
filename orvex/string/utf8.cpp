#include "orvex/string/utf8.h"

namespace orvex::string {

int Utf8BoundaryLength(const char* text, int length) {
    if (length <= 0) return 0;
    // Walk back over at most three continuation bytes to the lead byte of the last
    // sequence, then check that the sequence is complete.
    int lead = length - 1;
    int steps = 0;
    while (lead > 0 && steps < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
        --lead;
        ++steps;
    }
    const unsigned char byte = static_cast<unsigned char>(text[lead]);
    int need = 1;
    if ((byte & 0xE0) == 0xC0) {
        need = 2;
    } else if ((byte & 0xF0) == 0xE0) {
        need = 3;
    } else if ((byte & 0xF8) == 0xF0) {
        need = 4;
    }
    return length - lead < need ? lead : length;
}

}  // namespace orvex::string

#include <string.h>

#include "orvex/log_internal.h"

namespace orvex::detail {
namespace {

// strerror_r comes in two flavours; overloading on its result picks the right reading.
// XSI: returns 0 and fills the buffer.
[[maybe_unused]] const char* ErrorTextFrom(int result, const char* scratch) {
    return result == 0 ? scratch : "";
}
// GNU: returns the text, which may or may not be the buffer.
[[maybe_unused]] const char* ErrorTextFrom(const char* result, const char*) {
    return result != nullptr ? result : "";
}

}  // namespace

int SystemErrorText(int code, char* scratch, int size) {
    if (size <= 0) return 0;
    scratch[0] = '\0';
    const char* text = ErrorTextFrom(strerror_r(code, scratch, static_cast<size_t>(size)), scratch);
    if (text != scratch) {
        strncpy(scratch, text, static_cast<size_t>(size) - 1);
        scratch[size - 1] = '\0';
    }
    return static_cast<int>(strlen(scratch));
}

}  // namespace orvex::detail

// Fuzzes the reading of the content server's checksum text.
#include <cstdint>

#include "loading/checksum_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loading::Checksums checksums;
    loading::ParseChecksumText(data, size, checksums);
    return 0;
}

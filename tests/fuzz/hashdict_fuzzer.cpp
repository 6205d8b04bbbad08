// Fuzzes the reading of the resource index file.
#include <cstdint>

#include "fileserver/hash_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fileserver::HashIndex index;
    fileserver::ParseHashDict(data, size, index);
    return 0;
}

// Fuzzes the reading of the zipped hash dictionary the content server answers.
#include <cstdint>
#include <vector>

#include "loading/dict_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> dict;
    loading::ExtractHashDict(data, size, "hashdict.txt", dict);
    return 0;
}

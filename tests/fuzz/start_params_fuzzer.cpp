// Fuzzes the reading of the start-parameter document the game server answers.
#include <cstdint>

#include "loading/start_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loading::StartParams params;
    loading::ParseStartParams(data, size, params);
    return 0;
}

// Record of one message posted between threads of the program.
//
// Whoever posts a message allocates it on the heap; the consumer that takes it from its
// queue frees it. Plain data, no thread affinity.
#pragma once

#include <cstdint>

namespace orvex {

struct tagAppInternalMessage {
    int32_t msgId;
    int32_t reserved;  // never passed on to handlers
    int32_t params[8];
};

static_assert(sizeof(tagAppInternalMessage) == 40, "ten 32-bit integers, no padding");

}  // namespace orvex

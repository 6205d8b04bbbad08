// Process-wide millisecond clock that every time-out in the program reads.
//
// CurrentTick returns milliseconds since the process started, continuous across the wrap
// of the underlying 32-bit millisecond counter (every ~49.7 days). It is lock-free and
// may be called from any thread. The clock state is process-wide and owned by this
// module; it starts before main.
#pragma once

#include <cstdint>

namespace orvex {

uint64_t CurrentTick();

// A 32-bit millisecond counter that wraps to 0 after 2^32 - 1.
using TickSource = uint32_t (*)();

// Installs a counter (nullptr = the monotonic system clock) and restarts the clock state
// from it: the start value and the last value seen are read from the new counter and the
// wrap count is reset. For tests and start-up only: no other thread may be reading the
// clock while this runs.
void SetTickSource(TickSource source);

}  // namespace orvex

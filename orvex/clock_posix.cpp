#include <time.h>

#include <atomic>

#include "orvex/clock.h"
#include "orvex/log.h"

namespace orvex {
namespace {

uint32_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // the low 32 bits, like a system tick counter
}

// All constant-initialised, so the clock works even when called from another module's
// static initialiser; Start() below gives it its real start value before main.
std::atomic<TickSource> gSource{&MonotonicMilliseconds};
std::atomic<uint32_t> gTickBase{0};
std::atomic<uint32_t> gTickLast{0};
std::atomic<uint64_t> gTickWrap{0};

bool Start() {
    SetTickSource(nullptr);
    return true;
}
[[maybe_unused]] const bool gStarted = Start();

}  // namespace

void SetTickSource(TickSource source) {
    if (source == nullptr) source = &MonotonicMilliseconds;
    gSource.store(source);
    gTickBase.store(source());
    gTickLast.store(source());
    gTickWrap.store(0);
}

uint64_t CurrentTick() {
    const uint32_t now = gSource.load(std::memory_order_relaxed)();
    uint32_t prev = gTickLast.load();
    // Only the caller whose exchange succeeds may count a wrap, so one wrap is counted
    // once. A thread that read the counter before another thread stored a newer value
    // sees now slightly below prev; that is not a wrap. A real wrap jumps back by almost
    // the whole 32-bit range, so a backward step counts only when it exceeds half of it.
    if (gTickLast.compare_exchange_strong(prev, now) && now < prev && prev - now > 0x80000000u) {
        gTickWrap.fetch_add(uint64_t{1} << 32);
        LogMessage(kLogInfo, "clock: 32-bit millisecond counter wrapped (%u -> %u)", prev, now);
    }
    // now - tickBase goes below zero after the first wrap; the wrap term makes up for it.
    return static_cast<uint64_t>(now) - gTickBase.load() + gTickWrap.load();
}

}  // namespace orvex

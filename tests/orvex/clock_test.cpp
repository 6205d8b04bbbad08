/*
 * Tests orvex::CurrentTick, which turns a 32-bit counter from a swappable tick source into a
 * 64-bit tick. The tick is measured from the counter value read when the source is installed, and
 * each wrap past 0xFFFFFFFF is counted once, including when several threads read at the same time.
 * The fixture installs a fake source that reads a shared atomic, and TearDown puts back the system
 * source by passing nullptr.
 */
#include "orvex/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// One full turn of the 32-bit counter.
constexpr uint64_t kWrap = uint64_t{1} << 32;

std::atomic<uint32_t> gFakeNow{0};
uint32_t FakeSource() { return gFakeNow.load(); }
// Every call returns a new value, so each CurrentTick call moves the counter forward by one.
uint32_t CountingSource() { return gFakeNow.fetch_add(1); }

class ClockFixture : public ::testing::Test {
protected:
    void Start(uint32_t value, orvex::TickSource source = &FakeSource) {
        // Stored before the source is installed, so this value becomes tick 0.
        gFakeNow = value;
        orvex::SetTickSource(source);
    }
    void TearDown() override { orvex::SetTickSource(nullptr); }
};
// Suites carry the library name so `ctest -R orvex` selects them.
using Clock = ClockFixture;

TEST_F(Clock, SystemSourceStartsNearZeroAndNeverGoesBack) {
    orvex::SetTickSource(nullptr);
    uint64_t last = orvex::CurrentTick();
    EXPECT_LT(last, 60000u);  // milliseconds since the restart, not since boot
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = orvex::CurrentTick();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST_F(Clock, FollowsTheCounterAcrossWraps) {
    struct Step {
        uint32_t counter;
        uint64_t tick;
    };
    // The origin is 0xFFFFFFF0, so the tick is counter − origin + wraps × 2^32. For example,
    // counter 0 after the first wrap gives 16, and reaching 0xFFFFFFF0 again gives exactly 2^32.
    // The step through 0x7FFFFFFF keeps each jump under half the range.
    const Step steps[] = {
        {0xFFFFFFF0u, 0},          {0xFFFFFFFAu, 10},
        {0xFFFFFFFFu, 15},         {0x00000000u, 16},  // first wrap
        {0x00000003u, 19},         {0x7FFFFFFFu, 0x7FFFFFFFu + 16},
        {0xFFFFFFF0u, kWrap},      {0x0000000Fu, kWrap + 31},  // second wrap
        {0x00000010u, kWrap + 32},
    };
    Start(steps[0].counter);
    for (const Step& step : steps) {
        gFakeNow = step.counter;
        EXPECT_EQ(orvex::CurrentTick(), step.tick) << std::hex << "counter 0x" << step.counter;
    }
}

TEST_F(Clock, RepeatedAndStaleReadingsAreNotWraps) {
    Start(1000);
    gFakeNow = 1010;
    EXPECT_EQ(orvex::CurrentTick(), 10u);
    EXPECT_EQ(orvex::CurrentTick(), 10u);
    // A thread that read the counter just before another thread stored a newer value.
    gFakeNow = 1009;
    // A reading one below the previous one gives 9 instead of adding a wrap of 2^32.
    EXPECT_EQ(orvex::CurrentTick(), 9u);
    gFakeNow = 1011;
    EXPECT_EQ(orvex::CurrentTick(), 11u);
}

TEST_F(Clock, ConcurrentReadersCountAWrapOnce) {
    // 5001 reads before the wrap, out of 20000 in total, so the threads cross it while running
    // together.
    constexpr uint32_t kStart = 0xFFFFFFFFu - 5000;
    Start(kStart, &CountingSource);  // every read advances the counter by one
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([] {
            for (int i = 0; i < 5000; ++i) orvex::CurrentTick();
        });
    }
    for (std::thread& t : readers) t.join();
    const uint32_t counter = gFakeNow.load();
    const uint64_t tick = orvex::CurrentTick();
    // fetch_add returns the value loaded just before, so the expected tick is counter − kStart
    // plus exactly one wrap; counting the wrap twice would add another 2^32.
    EXPECT_EQ(tick, uint64_t{counter} + kWrap - kStart);
}

}  // namespace

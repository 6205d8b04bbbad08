/*
 * Tests three containers. CBaseList is a growable array held as items, count and capacity.
 * CLockList adds a borrowed lock, and a null lock is allowed. In CQueueList, producers Append
 * under the lock into appendList, while the consumer reads the main side without locking and calls
 * Flush to move appended entries behind its own. CountingLock records how calls pair up, and
 * CCSLock is checked to be recursive for its owner.
 */
#include "orvex/container/lists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "orvex/sync/lock.h"

namespace {

using orvex::container::CBaseList;
using orvex::container::CLockList;
using orvex::container::CQueueList;
using orvex::sync::lock::CBaseLock;
using orvex::sync::lock::CCSLock;

using Entry = uintptr_t;

std::vector<Entry> Entries(const CBaseList<Entry>& list) {
    // Copies only the first count entries; slots past count are ignored.
    return std::vector<Entry>(list.items, list.items + list.count);
}

// Counts calls and checks that they pair up; never blocks.
class CountingLock : public CBaseLock {
public:
    void Lock() override {
        ++locks;
        ++depth;
    }
    bool TryLock() override {
        Lock();
        return true;
    }
    void Unlock() override {
        ++unlocks;
        --depth;
    }
    int locks = 0;
    int unlocks = 0;
    // Goes back to 0 when every Lock has a matching Unlock.
    int depth = 0;
};

TEST(BaseList, AddGrowsFrom16ByDoubling) {
    struct Step {
        int adds;
        int capacity;
    };
    // The first Add allocates 16 slots; after that, adding to a full list doubles the capacity: 17
    // gives 32, 33 gives 64, 65 gives 128.
    const Step steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}};
    CBaseList<Entry> list;
    EXPECT_EQ(list.items, nullptr);
    int added = 0;
    for (const Step& step : steps) {
        while (added < step.adds) list.Add(static_cast<Entry>(added++));
        EXPECT_EQ(list.capacity, step.capacity) << "after " << step.adds << " adds";
        EXPECT_EQ(list.count, step.adds);
    }
    for (int i = 0; i < list.count; ++i) ASSERT_EQ(list.items[i], static_cast<Entry>(i));
}

TEST(BaseList, SetCapacityRules) {
    struct Case {
        int count;
        int n;
        int capacity;  // expected afterwards, starting from 16
    };
    // Capacity changes only when n is above count and differs from the current capacity; it then
    // becomes exactly n, whether that grows or shrinks the list.
    const Case cases[] = {
        {5, 5, 16},   // n == count: nothing
        {3, 5, 5},    // shrinks to exactly n
        {3, 4, 4},    // down to count + 1
        {3, 2, 16},   // below count: nothing
        {3, 16, 16},  // same capacity: nothing
        {3, 40, 40},  // grows exactly
        {0, 0, 16},   // empty list, n 0: nothing
    };
    for (const Case& c : cases) {
        CBaseList<Entry> list;
        list.SetCapacity(16);
        for (int i = 0; i < c.count; ++i) list.Add(static_cast<Entry>(100 + i));
        list.SetCapacity(c.n);
        EXPECT_EQ(list.capacity, c.capacity) << "count " << c.count << " n " << c.n;
        ASSERT_EQ(list.count, c.count);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(list.items[i], static_cast<Entry>(100 + i));
    }
}

TEST(BaseList, AddArrayGrowsExactlyAndKeepsOrder) {
    CBaseList<Entry> list;
    for (Entry i = 0; i < 10; ++i) list.Add(i);
    const Entry more[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    list.AddArray(more, 4);  // fits in 16
    EXPECT_EQ(list.capacity, 16);
    // AddArray grows to exactly count + n when the array does not fit: 10 + 4 fits in 16, and 14 +
    // 6 gives 20.
    list.AddArray(more + 4, 6);  // 20 > 16: exactly 20, no doubling
    EXPECT_EQ(list.capacity, 20);
    std::vector<Entry> expected;
    for (Entry i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(Entries(list), expected);
}

TEST(BaseList, DeleteShiftsAndKeepsStorage) {
    CBaseList<Entry> list;
    for (Entry i = 0; i < 5; ++i) list.Add(i);
    Entry* storage = list.items;
    // Later entries shift down over the removed one, the storage stays in place, and indexes
    // outside 0..count−1 are ignored.
    list.Delete(0);  // first
    list.Delete(2);  // middle: was 3
    list.Delete(2);  // last: was 4
    list.Delete(7);  // out of range: ignored
    list.Delete(-1);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{1, 2}));
    EXPECT_EQ(list.items, storage);
    EXPECT_EQ(list.capacity, 16);
    // Clear frees the storage rather than just resetting count.
    list.Clear();
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.count, 0);
}

TEST(LockList, LockListUsesTheBorrowedLockOrNothing) {
    CLockList<Entry> unlocked;
    unlocked.LockList();  // null lock: must not crash
    unlocked.UnlockList();

    CountingLock lock;
    CLockList<Entry> list(&lock);
    list.LockList();
    list.Add(1);
    list.UnlockList();
    EXPECT_EQ(lock.locks, 1);
    EXPECT_EQ(lock.unlocks, 1);
}

TEST(QueueList, AppendAndFlushLockOncePerCallAndBalance) {
    CountingLock lock;
    CQueueList<Entry> queue(&lock);
    queue.Append(1);
    queue.Append(2);
    queue.Flush();
    queue.Flush();
    // Each Append locks once and each Flush locks once, even the second Flush, which has nothing
    // to move.
    EXPECT_EQ(lock.locks, 4);
    EXPECT_EQ(lock.unlocks, 4);
    EXPECT_EQ(lock.depth, 0);
}

TEST(QueueList, FlushMovesAppendedBehindMainSide) {
    CCSLock lock;
    CQueueList<Entry> queue(&lock);

    queue.Flush();  // nothing appended: main side untouched
    EXPECT_EQ(queue.items, nullptr);
    EXPECT_EQ(queue.capacity, 0);

    queue.Add(1);  // consumer's own leftovers on the main side
    for (Entry i = 2; i <= 20; ++i) queue.Append(i);
    // 19 appends grow appendList from 16 to 32.
    EXPECT_EQ(queue.appendList.capacity, 32);
    Entry* appendStorage = queue.appendList.items;

    queue.Flush();
    std::vector<Entry> expected;
    for (Entry i = 1; i <= 20; ++i) expected.push_back(i);
    EXPECT_EQ(Entries(queue), expected);
    // The main side grows to exactly 1 leftover plus 19 appended entries, while appendList is
    // emptied but keeps its storage.
    EXPECT_EQ(queue.capacity, 20);  // room for exactly count + appended
    EXPECT_EQ(queue.appendList.count, 0);
    EXPECT_EQ(queue.appendList.items, appendStorage);  // kept for the next producers

    Entry* mainStorage = queue.items;
    queue.Flush();
    EXPECT_EQ(queue.items, mainStorage);
    EXPECT_EQ(queue.count, 20);
}

TEST(QueueList, ManyProducersOneConsumerLoseNothingAndKeepOrder) {
    constexpr int kProducers = 4;
    constexpr Entry kPerProducer = 20000;
    CCSLock lock;
    CQueueList<Entry> queue(&lock);

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (Entry seq = 0; seq < kPerProducer; ++seq) {
                // The producer goes in the upper 32 bits and the sequence in the lower, which
                // needs a 64-bit uintptr_t.
                queue.Append((static_cast<Entry>(p) << 32) | seq);
            }
        });
    }

    std::vector<Entry> next(kProducers, 0);
    Entry received = 0;
    bool ordered = true;
    while (received < kProducers * kPerProducer) {
        queue.Flush();
        for (int i = 0; i < queue.count; ++i) {  // main side: no lock
            const Entry value = queue.items[i];
            const int producer = static_cast<int>(value >> 32);
            const Entry seq = value & 0xFFFFFFFFu;
            ASSERT_LT(producer, kProducers);
            ordered = ordered && seq == next[producer];
            next[producer] = seq + 1;
        }
        received += static_cast<Entry>(queue.count);
        // Setting count to 0 consumes what was read, so the next Flush brings only new entries;
        // order is checked for each producer separately.
        queue.count = 0;
        std::this_thread::yield();
    }
    for (std::thread& t : producers) t.join();
    // After the producers have joined, a last Flush must find nothing left.
    queue.Flush();
    EXPECT_EQ(queue.count, 0);
    EXPECT_TRUE(ordered);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kPerProducer);
}

TEST(CCSLock, RecursiveForOwnerExclusiveForOthers) {
    CCSLock lock;
    lock.Lock();
    // The owning thread can take the lock again, so it is now held twice.
    EXPECT_TRUE(lock.TryLock());  // same thread may take it again

    bool otherGot = true;
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGot);

    lock.Unlock();
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    // One Unlock leaves it held once, so another thread still cannot take it.
    EXPECT_FALSE(otherGot);  // still held once

    lock.Unlock();
    std::thread([&] {
        otherGot = lock.TryLock();
        // The other thread gives the lock back so it is left free.
        if (otherGot) lock.Unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

}  // namespace

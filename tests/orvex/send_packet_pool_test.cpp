/*
 * Exercises CSendPacketPool. AllocPacket hands out CDataPacket records carved from blocks of 64,
 * and QueuePacket either returns an empty packet to freePackets or rewinds a filled one and
 * appends it to sendQueue's appendList. SendQueued then drains the queue into an ISendTarget over
 * as many calls as it takes, using sendIndex to resume a partly sent batch, and it recycles
 * packets only once the whole batch is out. FakeTarget imitates a non-blocking socket by capping
 * bytes per call and per pass. Further tests cover trimming free-list storage, ReleaseAll, and
 * several producer threads feeding a single sender.
 */
#include "orvex/packet/send_packet_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvex::CDataPacket;
using orvex::CSendPacketPool;

// Accepts at most maxPerCall bytes per call and budget bytes in all, then reports
// "would block" (0) or, with failWhenBlocked, an error (-1).
class FakeTarget : public orvex::ISendTarget {
public:
    // The defaults are large enough never to limit anything, so a default FakeTarget accepts every
    // byte it is offered.
    explicit FakeTarget(int maxPerCall = 1 << 30, int budget = 1 << 30)
        : maxPerCall_(maxPerCall), budget_(budget) {}
    int Send(const void* data, int length) override {
        ++calls;
        // The accepted count is the smallest of the request, the per-call cap and the remaining
        // budget. Once the budget reaches 0, a call either reports "would block" or fails.
        const int n = std::min({length, maxPerCall_, budget_});
        if (n <= 0) return failWhenBlocked ? -1 : 0;
        received.append(static_cast<const char*>(data), static_cast<size_t>(n));
        budget_ -= n;
        return n;
    }
    void SetBudget(int budget) { budget_ = budget; }

    std::string received;
    int calls = 0;
    bool failWhenBlocked = false;

private:
    int maxPerCall_;
    int budget_;
};

// Clears the packet before writing so a recycled record starts empty. After WriteBytes the
// position sits at dataEnd, and QueuePacket rewinds it.
CDataPacket* Build(CSendPacketPool& pool, const std::string& text) {
    CDataPacket* p = pool.AllocPacket();
    p->Clear();
    p->WriteBytes(text.data(), static_cast<int>(text.size()));
    return p;
}

// The first allocation builds one block of 64 records: one is handed out and 63 are left free. All
// 64 records lie within 64 elements of the first, so they come from that same block, and only the
// 65th allocation adds a new block.
TEST(SendPacketPool, AllocCreates64RecordsOnce) {
    CSendPacketPool pool;
    std::set<CDataPacket*> seen;
    CDataPacket* first = pool.AllocPacket();
    EXPECT_EQ(first->pool, &pool);
    EXPECT_EQ(first->begin, nullptr);
    EXPECT_EQ(pool.freePackets.count, 63);
    EXPECT_EQ(pool.freePackets.capacity, 64);
    seen.insert(first);
    for (int i = 1; i < 64; ++i) {
        CDataPacket* p = pool.AllocPacket();
        EXPECT_EQ(p->pool, &pool);
        EXPECT_TRUE(seen.insert(p).second) << "handed out twice";
        EXPECT_LT(std::abs(p - first), 64) << "not from the first block";
    }
    EXPECT_EQ(pool.freePackets.count, 0);
    EXPECT_EQ(pool.freePackets.capacity, 64);

    CDataPacket* next = pool.AllocPacket();  // 65th: a new block
    EXPECT_EQ(seen.count(next), 0u);
    EXPECT_EQ(pool.freePackets.count, 63);
}

// An empty packet is recycled at the end of the free list: with 63 free it lands at items[63],
// bringing the count to 64. A filled packet is rewound to begin and queued, so sending starts at
// its first byte.
TEST(SendPacketPool, QueuePacketRecyclesEmptyAndQueuesTheRestRewound) {
    CSendPacketPool pool;
    CDataPacket* empty = pool.AllocPacket();
    empty->Clear();
    pool.QueuePacket(empty);
    EXPECT_EQ(pool.freePackets.count, 64);
    EXPECT_EQ(pool.freePackets.items[63], empty);
    EXPECT_EQ(pool.sendQueue.appendList.count, 0);

    CDataPacket* full = Build(pool, "reply");
    EXPECT_EQ(full->position, full->dataEnd);
    pool.QueuePacket(full);
    EXPECT_EQ(full->position, full->begin);
    ASSERT_EQ(pool.sendQueue.appendList.count, 1);
    EXPECT_EQ(pool.sendQueue.appendList.items[0], full);

    FakeTarget target;
    // Build with an empty string produces a packet with no data, which is recycled; the one Send
    // call therefore carries only "reply".
    pool.QueuePacket(Build(pool, ""));  // cleared: nothing to send
    EXPECT_EQ(pool.SendQueued(target), 5);
    EXPECT_EQ(target.received, "reply");
    EXPECT_EQ(target.calls, 1);
}

// The cases range from no limit, to 1 byte per call, to a 1-byte budget per pass, so packets get
// split at every possible offset. The 315 bytes in total take 315 passes under {3, 1}, well inside
// the 10000-pass guard that keeps a stalled pool from hanging the test.
TEST(SendPacketPool, PartialSendsKeepOrderAndResume) {
    struct Case {
        int maxPerCall;
        int budgetPerPass;
    };
    const Case cases[] = {{1 << 30, 1 << 30}, {1, 1 << 30}, {4, 1 << 30}, {7, 9},
                          {1 << 30, 5},       {3, 1},       {1000, 300}};
    const std::vector<std::string> messages = {"hello", "world!", std::string(300, 'x') + "END",
                                               "z"};
    std::string all;
    for (const std::string& m : messages) all += m;

    for (const Case& c : cases) {
        CSendPacketPool pool;
        for (const std::string& m : messages) pool.QueuePacket(Build(pool, m));
        const int freeBefore = pool.freePackets.count;
        FakeTarget target(c.maxPerCall);
        int passes = 0;
        int total = 0;
        while (target.received.size() < all.size() && passes < 10000) {
            target.SetBudget(c.budgetPerPass);
            total += pool.SendQueued(target);
            ++passes;
            if (target.received.size() < all.size()) {
                // Nothing is recycled before the whole batch is out.
                EXPECT_EQ(pool.freePackets.count, freeBefore);
            }
        }
        EXPECT_EQ(target.received, all) << "max " << c.maxPerCall << " budget " << c.budgetPerPass;
        EXPECT_EQ(total, static_cast<int>(all.size()));
        // All four packets come back at once after the batch, emptied to size 0, with sendIndex
        // reset to 0.
        EXPECT_EQ(pool.freePackets.count, freeBefore + 4);
        EXPECT_EQ(pool.sendQueue.count, 0);
        EXPECT_EQ(pool.sendIndex, 0);
        for (int i = 0; i < pool.freePackets.count; ++i) {
            EXPECT_EQ(pool.freePackets.items[i]->Size(), 0);
        }
    }
}

// With a 4-byte budget the first packet advances 4 of its 6 bytes. Size() still reports 6, so it
// measures the whole contents rather than what is left to send, and the second packet is not
// touched.
TEST(SendPacketPool, PartialSendLeavesLaterPacketsUntouched) {
    CSendPacketPool pool;
    CDataPacket* first = Build(pool, "abcdef");
    CDataPacket* second = Build(pool, "ghi");
    pool.QueuePacket(first);
    pool.QueuePacket(second);

    FakeTarget target(1 << 30, 4);
    EXPECT_EQ(pool.SendQueued(target), 4);
    EXPECT_EQ(first->position - first->begin, 4);
    EXPECT_EQ(first->Size(), 6);
    EXPECT_EQ(second->position, second->begin);
    EXPECT_EQ(second->Size(), 3);
    EXPECT_EQ(pool.sendIndex, 0);

    // Queued during the partial send: goes out behind the others.
    pool.QueuePacket(Build(pool, "jk"));
    target.SetBudget(3);
    // The 3 bytes are the first packet's remaining "ef" plus "g" from the second. sendIndex 1
    // marks the second packet as current, and the count of 3 still includes the finished first
    // packet.
    EXPECT_EQ(pool.SendQueued(target), 3);  // "ef" finishes, "g" of the second
    EXPECT_EQ(first->Size(), 0);            // finished, emptied, but not yet recycled
    EXPECT_EQ(pool.sendIndex, 1);
    EXPECT_EQ(pool.sendQueue.count, 3);

    target.SetBudget(1 << 30);
    // The last 4 bytes are "hi" from the second packet and then "jk", which was appended during
    // the partial send.
    EXPECT_EQ(pool.SendQueued(target), 4);
    EXPECT_EQ(target.received, "abcdefghijk");
    EXPECT_EQ(pool.sendQueue.count, 0);
}

// After 3 bytes the budget is gone, so FakeTarget returns -1. The pass stops there and returns the
// 3 bytes already sent rather than the error, and the next call fails at once, sending 0.
TEST(SendPacketPool, ErrorStopsThePassAndReturnsWhatWasSent) {
    CSendPacketPool pool;
    pool.QueuePacket(Build(pool, "abc"));
    pool.QueuePacket(Build(pool, "def"));
    FakeTarget target(1 << 30, 3);
    target.failWhenBlocked = true;
    EXPECT_EQ(pool.SendQueued(target), 3);
    EXPECT_EQ(pool.sendIndex, 1);
    EXPECT_EQ(pool.SendQueued(target), 0);
    EXPECT_EQ(target.received, "abc");
}

// Capacity rounds reserve + 256 down to a multiple of 256. For 256 KiB - 1 that gives (262143 +
// 256) & ~255 = 262144, so 16 packets hold exactly 4 MiB and are kept while 17 go over. 64
// reserves of 1000 round to 1024 each, 64 KiB in all.
TEST(SendPacketPool, TrimFreesStorageOnlyAbove4MiB) {
    struct Case {
        int packets;
        int reserveEach;  // capacity (reserveEach + 256) & ~255
        bool trimmed;
    };
    const Case cases[] = {
        {16, 256 * 1024 - 1, false},  // exactly 4 MiB: kept
        {17, 256 * 1024 - 1, true},
        {1, 5 * 1024 * 1024, true},
        {64, 1000, false},
    };
    for (const Case& c : cases) {
        CSendPacketPool pool;
        std::vector<CDataPacket*> packets;
        for (int i = 0; i < c.packets; ++i) {
            CDataPacket* p = pool.AllocPacket();
            p->Reserve(c.reserveEach);
            packets.push_back(p);
        }
        // Reserve only allocates and writes no data, so every packet counts as empty and returns
        // to the free list.
        for (CDataPacket* p : packets) pool.QueuePacket(p);  // empty: back to the free list
        const int freeCount = pool.freePackets.count;
        pool.TrimFreePackets();
        // Trimming frees a record's storage and nulls all four of its pointers, but the record
        // stays on the free list.
        EXPECT_EQ(pool.freePackets.count, freeCount);
        for (CDataPacket* p : packets) {
            EXPECT_EQ(p->begin == nullptr, c.trimmed) << c.packets << " x " << c.reserveEach;
            if (c.trimmed) {
                EXPECT_EQ(p->storageEnd, nullptr);
                EXPECT_EQ(p->position, nullptr);
                EXPECT_EQ(p->dataEnd, nullptr);
            }
        }
    }
}

// Each packet ends up in a different place: sent is partly sent, waiting is queued behind it,
// appended sits in the append list, and spare is on the free list with storage. held is in none of
// these lists, so ReleaseAll leaves its storage alone.
TEST(SendPacketPool, ReleaseAllEmptiesBothListsAndFreesStorage) {
    CSendPacketPool pool;
    CDataPacket* sent = Build(pool, "partly sent");
    CDataPacket* waiting = Build(pool, "waiting");
    CDataPacket* appended = Build(pool, "appended");
    CDataPacket* held = Build(pool, "held by a caller");  // freed by the pool's destructor
    pool.QueuePacket(sent);
    pool.QueuePacket(waiting);
    FakeTarget target(1 << 30, 2);
    pool.SendQueued(target);
    pool.QueuePacket(appended);
    CDataPacket* spare = pool.AllocPacket();
    spare->Reserve(100);
    pool.QueuePacket(spare);

    pool.ReleaseAll();
    EXPECT_EQ(pool.sendQueue.count, 0);
    EXPECT_EQ(pool.sendQueue.appendList.count, 0);
    EXPECT_EQ(pool.freePackets.count, 0);
    EXPECT_EQ(pool.sendIndex, 0);
    for (CDataPacket* p : {sent, waiting, appended, spare}) EXPECT_EQ(p->begin, nullptr);
    EXPECT_NE(held->begin, nullptr);
}

// Three threads allocate and queue packets concurrently while the main thread alone calls
// SendQueued. Each packet carries two int32 values, producer id and sequence number, 8 bytes in
// all.
TEST(SendPacketPool, ProducerThreadsAndOneSenderKeepPerProducerOrder) {
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 3000;
    CSendPacketPool pool;
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int id = 0; id < kProducers; ++id) {
        producers.emplace_back([&pool, &done, id] {
            for (int seq = 0; seq < kPerProducer; ++seq) {
                CDataPacket* p = pool.AllocPacket();
                p->Clear();
                p->WriteInt32(id);
                p->WriteInt32(seq);
                pool.QueuePacket(p);
            }
            ++done;
        });
    }
    // 5 bytes per call splits every 8-byte packet into 5 + 3, so resuming in the middle of a
    // packet happens constantly.
    FakeTarget target(5);  // splits every packet
    while (done.load() < kProducers) pool.SendQueued(target);
    for (std::thread& t : producers) t.join();
    // After the join no more packets arrive, so this drains the queue until a pass sends nothing.
    while (pool.SendQueued(target) > 0) {
    }

    ASSERT_EQ(target.received.size(), size_t{kProducers} * kPerProducer * 8);
    std::vector<int> next(kProducers, 0);
    // Producers may interleave with each other, but each producer's sequence numbers must arrive
    // consecutively from 0.
    for (size_t at = 0; at < target.received.size(); at += 8) {
        CDataPacket view =
            CDataPacket::View(reinterpret_cast<const uint8_t*>(target.received.data()) + at, 8);
        const int32_t id = view.ReadInt32();
        const int32_t seq = view.ReadInt32();
        ASSERT_GE(id, 0);
        ASSERT_LT(id, kProducers);
        ASSERT_EQ(seq, next[id]) << "producer " << id;
        ++next[id];
    }
}

}  // namespace

// Cost of building a 64 KiB reply in a CDataPacket from 1 KiB blocks, next to a plain
// memcpy of the same 64 KiB. Figures only; nothing here asserts on time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvex/packet/data_packet.h"
#include "orvex/packet/send_packet_pool.h"

namespace {

constexpr int kReplySize = 64 * 1024;
constexpr int kBlockSize = 1024;

const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> block(kBlockSize, 0x5A);
    return block;
}

void BuildReply(orvex::CDataPacket& packet) {
    const uint8_t* block = Block().data();
    for (int written = 0; written < kReplySize; written += kBlockSize) {
        packet.WriteBytes(block, kBlockSize);
    }
}

void BM_Memcpy64KiB(benchmark::State& state) {
    std::vector<uint8_t> source(kReplySize, 0x5A);
    std::vector<uint8_t> target(kReplySize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kReplySize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kReplySize);
}
BENCHMARK(BM_Memcpy64KiB);

// The pool's pattern: a recycled packet is cleared and keeps its storage.
void BM_PacketReuseCleared(benchmark::State& state) {
    orvex::CDataPacket packet;
    BuildReply(packet);
    for (auto _ : state) {
        packet.Clear();
        BuildReply(packet);
        benchmark::DoNotOptimize(packet.begin);
        benchmark::ClobberMemory();
    }
    packet.Release();
    state.SetBytesProcessed(state.iterations() * kReplySize);
}
BENCHMARK(BM_PacketReuseCleared);

// A fresh packet every time: storage grows in 256-byte steps from the current capacity.
void BM_PacketFromEmpty(benchmark::State& state) {
    for (auto _ : state) {
        orvex::CDataPacket packet;
        BuildReply(packet);
        benchmark::DoNotOptimize(packet.begin);
        benchmark::ClobberMemory();
        packet.Release();
    }
    state.SetBytesProcessed(state.iterations() * kReplySize);
}
BENCHMARK(BM_PacketFromEmpty);

// Sink that accepts everything, standing in for a fast socket.
class NullTarget : public orvex::ISendTarget {
public:
    int Send(const void*, int length) override { return length; }
};

// Whole round trip through a pool: alloc, clear, build, queue, send, recycle.
void BM_PoolRoundTrip(benchmark::State& state) {
    orvex::CSendPacketPool pool;
    NullTarget target;
    for (auto _ : state) {
        orvex::CDataPacket* packet = pool.AllocPacket();
        packet->Clear();
        BuildReply(*packet);
        pool.QueuePacket(packet);
        benchmark::DoNotOptimize(pool.SendQueued(target));
    }
    state.SetBytesProcessed(state.iterations() * kReplySize);
}
BENCHMARK(BM_PoolRoundTrip);

}  // namespace

BENCHMARK_MAIN();

// Hand-over of items from 2 producer threads to 1 consumer: CQueueList (append under the
// lock, consumer flushes and walks the main side lock-free) against a std::mutex +
// std::vector swap. Each run moves a fixed number of items. Figures only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "orvex/container/lists.h"
#include "orvex/sync/lock.h"

namespace {

constexpr int kProducers = 2;
constexpr uintptr_t kItemsPerProducer = 500000;
constexpr uintptr_t kItems = kProducers * kItemsPerProducer;

// Runs the producers, consumes on the calling thread until every item arrived; returns
// the checksum so nothing is optimised away.
template <typename Append, typename Drain>
uintptr_t HandOver(Append append, Drain drain) {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&append] {
            for (uintptr_t i = 1; i <= kItemsPerProducer; ++i) append(i);
        });
    }
    uintptr_t received = 0;
    uintptr_t sum = 0;
    while (received < kItems) {
        const uintptr_t got = drain(sum);
        if (got == 0) std::this_thread::yield();
        received += got;
    }
    for (std::thread& t : producers) t.join();
    return sum;
}

void BM_CQueueList(benchmark::State& state) {
    for (auto _ : state) {
        orvex::sync::lock::CCSLock lock;
        orvex::container::CQueueList<uintptr_t> queue(&lock);
        const uintptr_t sum = HandOver([&queue](uintptr_t item) { queue.Append(item); },
                                       [&queue](uintptr_t& total) {
                                           queue.Flush();
                                           const int count = queue.count;
                                           for (int i = 0; i < count; ++i) total += queue.items[i];
                                           queue.count = 0;
                                           return static_cast<uintptr_t>(count);
                                       });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kItems));
}
BENCHMARK(BM_CQueueList)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexVectorSwap(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<uintptr_t> shared;
        std::vector<uintptr_t> local;
        const uintptr_t sum = HandOver(
            [&](uintptr_t item) {
                std::lock_guard<std::mutex> guard(mutex);
                shared.push_back(item);
            },
            [&](uintptr_t& total) {
                local.clear();
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    local.swap(shared);
                }
                for (uintptr_t item : local) total += item;
                return static_cast<uintptr_t>(local.size());
            });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kItems));
}
BENCHMARK(BM_MutexVectorSwap)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

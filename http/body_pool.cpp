/*
 * Keeps a bounded set of spare byte buffers behind one mutex so that large response bodies can
 * reuse storage already touched. TakeBodyStorage hands out the smallest kept buffer that fits,
 * RecycleBodyStorage keeps a body's buffer when its capacity is in range and both caps allow it,
 * and ReleaseBodyStorage drops the whole set. gKeptBytes is the sum of the kept capacities and
 * changes on every take and keep.
 */
#include "http/body_pool.h"

#include <mutex>

namespace http::detail {
namespace {

constexpr size_t kSmallestKept = 64u << 10;  // smaller bodies come cheaply from the heap
constexpr size_t kLargestKept = 16u << 20;
// Both caps hold at once: two 16 MiB buffers already fill the byte cap, well before the count of
// 16 is reached.
constexpr size_t kMaxKeptBytes = 32u << 20;
constexpr size_t kMaxKept = 16;

std::mutex gLock;
std::vector<std::vector<uint8_t>> gKept;  // under gLock
size_t gKeptBytes = 0;                    // under gLock

}  // namespace

void TakeBodyStorage(std::vector<uint8_t>& body, size_t size) {
    if (size >= kSmallestKept) {
        std::lock_guard<std::mutex> guard(gLock);
        // Best fit, starting from "none found" (the list size): with kept capacities 1 MiB, 4 MiB
        // and 2 MiB and a size of 1.5 MiB, the 2 MiB buffer is chosen.
        size_t best = gKept.size();
        for (size_t i = 0; i < gKept.size(); ++i) {
            const size_t room = gKept[i].capacity();
            if (room >= size && (best == gKept.size() || room < gKept[best].capacity())) best = i;
        }
        if (best < gKept.size()) {
            gKeptBytes -= gKept[best].capacity();
            body.swap(gKept[best]);
            gKept.erase(gKept.begin() + static_cast<std::ptrdiff_t>(best));
            // The kept buffer may still hold an earlier body's bytes; clearing sets its size to
            // zero and keeps its capacity.
            body.clear();
            return;
        }
    }
    // Reached for small sizes and when no kept buffer is large enough.
    body.reserve(size);
}

void RecycleBodyStorage(std::vector<uint8_t>& body) {
    std::vector<uint8_t> storage;
    storage.swap(body);
    const size_t room = storage.capacity();
    // Storage that is out of range, or refused below, is freed when `storage` leaves scope.
    if (room < kSmallestKept || room > kLargestKept) return;
    std::lock_guard<std::mutex> guard(gLock);
    if (gKept.size() >= kMaxKept || gKeptBytes + room > kMaxKeptBytes) return;
    gKeptBytes += room;
    gKept.push_back(std::move(storage));
}

void ReleaseBodyStorage() {
    // The set is moved out under the lock and freed when `kept` leaves scope, after the lock is
    // released.
    std::vector<std::vector<uint8_t>> kept;
    {
        std::lock_guard<std::mutex> guard(gLock);
        kept.swap(gKept);
        gKeptBytes = 0;
    }
}

}  // namespace http::detail

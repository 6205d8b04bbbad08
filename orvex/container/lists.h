// Pointer lists and the cross-thread hand-over queue of the base library.
//
// CBaseList is an array of pointer-sized entries on the C heap (malloc/realloc/free) that
// grows by doubling from 16 on single adds. It takes no lock: one thread at a time.
// CLockList adds a borrowed lock pointer (owned by whoever owns the list, usually a
// sibling member; may be null) that users bracket shared access with.
// CQueueList is the hand-over pattern: any thread calls Append, which locks by itself;
// the single consuming thread calls Flush once per pass and then walks the inherited
// main side (items/count) without the lock, because only that thread touches it.
// The lists own their arrays, never the objects the entries point at.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "orvex/sync/lock.h"

namespace orvex::container {

template <typename T>
class CBaseList {
    static_assert(std::is_trivially_copyable_v<T>, "lists hold pointers or plain values");

public:
    T* items = nullptr;
    int capacity = 0;
    int count = 0;

    CBaseList() = default;
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;
    virtual ~CBaseList() { std::free(items); }

    // Frees the array; the list is then empty with capacity 0.
    virtual void Clear() {
        std::free(items);
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    // Reallocates to exactly n slots. Ignored when n <= count (entries would be lost) or
    // when n is the current capacity; otherwise it may also shrink the array.
    virtual void SetCapacity(int n) {
        if (n <= count || n == capacity) return;
        void* grown = std::realloc(static_cast<void*>(items), sizeof(T) * static_cast<size_t>(n));
        if (grown == nullptr) std::abort();  // out of memory is not recoverable here
        items = static_cast<T*>(grown);
        capacity = n;
    }

    // Appends one entry, doubling the capacity when full (16 the first time).
    void Add(T item) {
        if (count >= capacity) SetCapacity(capacity == 0 ? 16 : capacity * 2);
        items[count++] = item;
    }

    // Appends n entries; grows to exactly count + n when needed (no doubling).
    void AddArray(const T* entries, int n) {
        if (n <= 0) return;
        if (count + n > capacity) SetCapacity(count + n);
        std::memcpy(static_cast<void*>(items + count), entries, sizeof(T) * static_cast<size_t>(n));
        count += n;
    }

    // Removes the entry at index, keeping the order of the rest; the array stays.
    void Delete(int index) {
        if (index < 0 || index >= count) return;
        std::memmove(static_cast<void*>(items + index), items + index + 1,
                     sizeof(T) * static_cast<size_t>(count - index - 1));
        --count;
    }
};

template <typename T>
class CLockList : public CBaseList<T> {
public:
    // Borrowed; null means the list is not shared and needs no locking.
    sync::lock::CBaseLock* lock = nullptr;

    CLockList() = default;
    explicit CLockList(sync::lock::CBaseLock* listLock) : lock(listLock) {}

    void LockList() {
        if (lock != nullptr) lock->Lock();
    }
    void UnlockList() {
        if (lock != nullptr) lock->Unlock();
    }
};

template <typename T>
class CQueueList : public CLockList<T> {
public:
    // Where producers append, under lock. The inherited list is the consumer's main side.
    CBaseList<T> appendList;

    CQueueList() = default;
    explicit CQueueList(sync::lock::CBaseLock* listLock) : CLockList<T>(listLock) {}

    // Any thread.
    void Append(T item) {
        sync::lock::CLockGuard guard(this->lock);
        appendList.Add(item);
    }

    // Consumer thread only: moves everything appended so far behind the main side, in
    // order. The append side keeps its array for the next producers.
    void Flush() {
        sync::lock::CLockGuard guard(this->lock);
        if (appendList.count == 0) return;
        this->AddArray(appendList.items, appendList.count);
        appendList.count = 0;
    }
};

}  // namespace orvex::container

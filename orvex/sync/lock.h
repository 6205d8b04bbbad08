// Lock interface shared by the base library and the objects that own locks.
//
// CBaseLock is what lists and queues point at; CCSLock is the only implementation, a
// recursive mutex, so the thread that holds it may take it again. A lock is owned by the
// object it is a member of (for example a connection owns the locks of its packet
// queues); lists only borrow a pointer to it. Every operation may be called from any
// thread; Unlock must come from the thread that locked.
#pragma once

#include <mutex>

namespace orvex::sync::lock {

class CBaseLock {
public:
    virtual void Lock() = 0;
    // True when the lock was taken without waiting.
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
    virtual ~CBaseLock() = default;
};

class CCSLock final : public CBaseLock {
public:
    CCSLock() = default;
    CCSLock(const CCSLock&) = delete;
    CCSLock& operator=(const CCSLock&) = delete;
    ~CCSLock() override;

    void Lock() override;
    bool TryLock() override;
    void Unlock() override;

private:
    std::recursive_mutex mutex_;
};

// Scoped hold of a lock. The pointer form accepts null and then does nothing, which is
// what lists with an optional lock need.
class CLockGuard {
public:
    explicit CLockGuard(CBaseLock& lock) : lock_(&lock) { lock_->Lock(); }
    explicit CLockGuard(CBaseLock* lock) : lock_(lock) {
        if (lock_ != nullptr) lock_->Lock();
    }
    ~CLockGuard() {
        if (lock_ != nullptr) lock_->Unlock();
    }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CBaseLock* lock_;
};

}  // namespace orvex::sync::lock

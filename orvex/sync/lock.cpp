/*
 * Forwards each CCSLock operation to its recursive mutex, so the holding thread may lock again.
 */
#include "orvex/sync/lock.h"

namespace orvex::sync::lock {

CCSLock::~CCSLock() = default;

void CCSLock::Lock() { mutex_.lock(); }

bool CCSLock::TryLock() { return mutex_.try_lock(); }

void CCSLock::Unlock() { mutex_.unlock(); }

}  // namespace orvex::sync::lock

// Locks in tests: one taken and held by the test itself, and a look at
// whether a lock is free (nobody, in this process or another, holds it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sharing/shared_lock.h"

namespace testsupport {

// The lock of `guarded` taken in up to `attempts` attempts, held while the
// result lives; nullptr when it was not taken.
inline std::unique_ptr<sharing::HeldLock> TakeLock(const std::string& guarded, std::uint16_t attempts,
                                                   sharing::LockMode mode = sharing::LockMode::kExclusive) {
  std::unique_ptr<sharing::HeldLock> lock;
  (void)sharing::TakeLock(guarded, attempts, mode, &lock);
  return lock;
}

// Whether nobody holds the lock of `guarded` (its lock file may be missing
// altogether): an exclusive lock is taken at the first attempt, and given
// back at once. A holder in this process counts as one, since the lock of
// every holder is its own.
inline bool LockFree(const std::string& guarded) {
  std::unique_ptr<sharing::HeldLock> lock;
  return sharing::TakeLock(guarded, 1, sharing::LockMode::kExclusive, &lock) != sharing::AcquireResult::kBusy;
}

}  // namespace testsupport

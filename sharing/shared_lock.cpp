#include "sharing/shared_lock.h"

#include <map>
#include <memory>
#include <random>

#include "platform/cached_pages.h"
#include "platform/lock_file.h"

namespace sharing {

namespace {

// The locks this program holds, by lock file name.
std::map<std::string, std::unique_ptr<platform::HeldLockFile>>& HeldLocks() {
  static std::map<std::string, std::unique_ptr<platform::HeldLockFile>> held;
  return held;
}

std::function<void(unsigned)>& Pause() {
  static std::function<void(unsigned)> pause;
  return pause;
}

// Jitter keeps desks that met at one busy moment from meeting again at
// every later attempt. Seeded once per process.
unsigned Jittered(unsigned microseconds) {
  static std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<unsigned> spread(microseconds / 2, microseconds + microseconds / 2);
  return spread(random);
}

// Pauses before the next attempt; false when the call's pauses have used
// up the budget.
bool PauseBefore(std::uint16_t attempt, bool queued, unsigned* paused) {
  if (*paused >= kBackOffBudget) return false;
  const unsigned wait = Jittered(BackOffMicroseconds(attempt, queued));
  *paused += wait;
  if (Pause()) {
    Pause()(wait);
  } else {
    platform::PauseBetweenAttempts(wait);
  }
  return true;
}

}  // namespace

std::string LockFileName(const std::string& guarded) { return platform::SideFileName(guarded, platform::kLockExtension); }

unsigned BackOffMicroseconds(std::uint16_t attempt, bool queued) {
  constexpr unsigned kFirst = 2000;
  constexpr unsigned kLongest = 20000;
  constexpr unsigned kNext = 1000;
  if (queued) return kNext;
  unsigned wait = kFirst;
  for (std::uint16_t i = 2; i < attempt && wait < kLongest; ++i) wait *= 2;
  return wait < kLongest ? wait : kLongest;
}

void SetBackOffPause(std::function<void(unsigned)> pause) { Pause() = std::move(pause); }

AcquireResult AcquireLock(const std::string& guarded, std::uint16_t attempts, LockMode mode,
                          platform::DosCode* failure) {
  if (failure != nullptr) *failure = platform::dos::kOk;
  const std::string name = LockFileName(guarded);
  if (HeldLocks().count(name) != 0) return AcquireResult::kBusy;  // never twice in one program
  platform::DosCode last = platform::kLockHeld;
  // One open of the lock file serves every attempt: a writer keeps its
  // place in the queue between them.
  std::unique_ptr<platform::HeldLockFile> held;
  unsigned paused = 0;
  for (std::uint16_t attempt = 1; attempt <= attempts; ++attempt) {
    if (attempt > 1 && !PauseBefore(attempt, held && held->Queued(), &paused)) break;
    if (!held) {
      last = platform::OpenLockFile(name, &held);
      // A lock file that cannot be opened or made (no directory, no write
      // rights) will not be had by waiting.
      if (last != platform::dos::kOk) break;
    }
    last = held->TryLock(mode);
    if (last == platform::dos::kOk) {
      HeldLocks()[name] = std::move(held);
      // Before the holder reads anything: what the last holder wrote,
      // possibly on another client, not this client's cached pages.
      platform::DropCachedPages(guarded);
      return AcquireResult::kTaken;
    }
    if (last != platform::kLockHeld) break;
  }
  if (last == platform::kLockHeld) return AcquireResult::kBusy;
  if (failure != nullptr) *failure = last;
  return AcquireResult::kUnreachable;
}

bool Acquire(const std::string& guarded, std::uint16_t attempts, LockMode mode) {
  return AcquireLock(guarded, attempts, mode) == AcquireResult::kTaken;
}

bool Release(const std::string& guarded, std::uint16_t attempts) {
  const std::string name = LockFileName(guarded);
  auto found = HeldLocks().find(name);
  if (found != HeldLocks().end()) {
    HeldLocks().erase(found);  // closing the lock file frees the lock
    return true;
  }
  for (std::uint16_t attempt = 1; attempt <= attempts; ++attempt) {
    if (platform::TouchLockFile(name) == platform::dos::kOk) return true;
  }
  return false;
}

bool Holding(const std::string& guarded) { return HeldLocks().count(LockFileName(guarded)) != 0; }

platform::DosCode LockStillHeld(const std::string& guarded) {
  const std::string name = LockFileName(guarded);
  const auto found = HeldLocks().find(name);
  if (found == HeldLocks().end()) return platform::dos::kLockLost;
  return found->second->StillHeld(name);
}

bool LockMayBeLost(const std::string& guarded) {
  const auto found = HeldLocks().find(LockFileName(guarded));
  return found == HeldLocks().end() || found->second->MayBeLost();
}

}  // namespace sharing

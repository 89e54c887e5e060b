#include "sharing/shared_lock.h"

#include <memory>
#include <random>
#include <utility>

#include "platform/cached_pages.h"
#include "platform/lock_file.h"

namespace sharing {

namespace {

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

HeldLock::HeldLock(std::string guarded, std::unique_ptr<platform::HeldLockFile> file)
    : guarded_(std::move(guarded)), file_(std::move(file)) {}

HeldLock::~HeldLock() = default;  // closing the lock file frees the lock

platform::DosCode HeldLock::StillHeld() const { return file_->StillHeld(LockFileName(guarded_)); }

bool HeldLock::MayBeLost() const { return file_->MayBeLost(); }

AcquireResult TakeLock(const std::string& guarded, std::uint16_t attempts, LockMode mode,
                       std::unique_ptr<HeldLock>* lock, platform::DosCode* failure) {
  return TakeLock(platform::FileSystem::Posix(), guarded, attempts, mode, lock, failure);
}

AcquireResult TakeLock(platform::FileSystem& files, const std::string& guarded, std::uint16_t attempts,
                       LockMode mode, std::unique_ptr<HeldLock>* lock, platform::DosCode* failure) {
  lock->reset();
  if (failure != nullptr) *failure = platform::dos::kOk;
  const std::string name = LockFileName(guarded);
  platform::DosCode last = platform::kLockHeld;
  // One open of the lock file serves every attempt: a writer keeps its
  // place in the queue between them.
  std::unique_ptr<platform::HeldLockFile> held;
  unsigned paused = 0;
  for (std::uint16_t attempt = 1; attempt <= attempts; ++attempt) {
    if (attempt > 1 && !PauseBefore(attempt, held && held->Queued(), &paused)) break;
    if (!held) {
      last = files.OpenLock(name, &held);
      // A lock file that cannot be opened or made (no directory, no write
      // rights) will not be had by waiting.
      if (last != platform::dos::kOk) break;
    }
    last = held->TryLock(mode);
    if (last == platform::dos::kOk) {
      *lock = std::make_unique<HeldLock>(guarded, std::move(held));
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

}  // namespace sharing

// The locks that serialise the writers of a shared file between
// workstations and keep readers out of a change in progress. A lock is the
// lock file beside the guarded file (same directory and base name,
// extension ".lck"), held open and locked by its holder (HeldLock) from
// TakeLock to the holder's end: exclusively by a writer, shared by a
// reader.
//
// An attempt that finds the lock taken is retried after a short pause that
// doubles from attempt to attempt up to 20 ms, with jitter; a writer first
// in the queue (it is next) retries every millisecond. The pauses of one
// call add up to about two seconds at most: a busy moment (other desks
// listing, deliveries from elsewhere) delays a caller instead of turning it
// away, and a lock held for longer is reported busy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/lock_file.h"
#include "platform/side_file_name.h"

namespace sharing {

using platform::LockMode;

// The lock file of a guarded file: ".../Message.dat" -> ".../Message.lck".
std::string LockFileName(const std::string& guarded);

// Why a lock was not taken: kBusy when the last attempt found the lock
// held (elsewhere, or by another holder in this program), kUnreachable when
// the lock file could not be opened or made at all (a missing directory,
// one without write rights, an I/O error), or the lock call itself failed
// otherwise.
enum class AcquireResult { kTaken, kBusy, kUnreachable };

// A lock taken by TakeLock, its holder's own while the object lives: no
// other holder, in this program or another, can take it in a conflicting
// mode, and the end of the object gives it back (closing the lock file
// frees it). Nothing but its holder knows of it: there is no list of held
// locks to find it by name.
class HeldLock {
 public:
  HeldLock(std::string guarded, std::unique_ptr<platform::HeldLockFile> file);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  const std::string& Guarded() const { return guarded_; }
  // Whether the lock is still this holder's: kOk, or kLockLost when the
  // file system dropped it (see platform::HeldLockFile::StillHeld).
  platform::DosCode StillHeld() const;
  // Whether it lies on a file system that can lose it under its holder (a
  // network or FUSE one, platform/file_system_traits.h).
  bool MayBeLost() const;

 private:
  std::string guarded_;
  std::unique_ptr<platform::HeldLockFile> file_;
};

// Takes the lock of `guarded` in `mode` in up to `attempts` attempts spaced
// by the back-off, within its two seconds: kTaken with `*lock` set, else
// why not (nothing has changed then); `failure`, when given, gets the DOS
// code of an unreachable lock file (its errno noted for
// platform::ErrnoTextOf), kOk otherwise.
// The lock file is opened through `files` (its OpenLock), which sees the
// call; without it, the machine's own files.
AcquireResult TakeLock(platform::FileSystem& files, const std::string& guarded, std::uint16_t attempts,
                       LockMode mode, std::unique_ptr<HeldLock>* lock, platform::DosCode* failure = nullptr);
AcquireResult TakeLock(const std::string& guarded, std::uint16_t attempts, LockMode mode,
                       std::unique_ptr<HeldLock>* lock, platform::DosCode* failure = nullptr);

// The attempts the shell's callers use: as many as the two seconds of
// the back-off allow.
inline constexpr std::uint16_t kAcquireAttempts = 0xFFFF;

// The pause before attempt `attempt` (2..n) of a call, in microseconds,
// before jitter: 2 ms doubling up to 20 ms; 1 ms for a writer first in the
// queue. The pauses of one call stop at kBackOffBudget.
unsigned BackOffMicroseconds(std::uint16_t attempt, bool queued);
inline constexpr unsigned kBackOffBudget = 2000000;

// The sleep between attempts (default: the platform's). Tests pass a
// quicker one or one that counts; an empty function restores the default.
void SetBackOffPause(std::function<void(unsigned microseconds)> pause);

}  // namespace sharing

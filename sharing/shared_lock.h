// The locks that serialise the writers of a shared file between
// workstations and keep readers out of a change in progress. A lock is the
// lock file beside the guarded file (same directory and base name,
// extension ".lck"), held open and locked by its holder between Acquire and
// Release: exclusively by a writer, shared by a reader. A program holds at
// most one lock at a time.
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
#include <string>

#include "platform/lock_file.h"
#include "platform/side_file_name.h"

namespace sharing {

using platform::LockMode;

// The lock file of a guarded file: ".../Message.dat" -> ".../Message.lck".
std::string LockFileName(const std::string& guarded);

// Takes the lock of `guarded` in `mode` in up to `attempts` attempts spaced
// by the back-off, within its two seconds. False when every attempt failed
// (held elsewhere, or the directory cannot be reached or written); nothing
// has changed then.
bool Acquire(const std::string& guarded, std::uint16_t attempts, LockMode mode = LockMode::kExclusive);

// Acquire with the reason of a failure: kBusy when the last attempt found
// the lock held, kUnreachable when the lock file could not be opened or
// made at all (a missing directory, one without write rights, an I/O
// error), or the lock call itself failed otherwise; `failure`, when given,
// gets that DOS code then (its errno noted for platform::ErrnoTextOf), kOk
// otherwise.
enum class AcquireResult { kTaken, kBusy, kUnreachable };
AcquireResult AcquireLock(const std::string& guarded, std::uint16_t attempts,
                          LockMode mode = LockMode::kExclusive, platform::DosCode* failure = nullptr);

// Gives back the lock that Acquire took on `guarded`. When this program holds
// none of that name, creates the lock file afresh (empty), in up to
// `attempts` attempts. The result is for completeness; callers ignore it.
bool Release(const std::string& guarded, std::uint16_t attempts);

// Whether this program holds the lock of `guarded` now (for tests).
bool Holding(const std::string& guarded);

// Whether the lock this program took on `guarded` is still its own: kOk,
// or kLockLost when it is not held here, or the file system dropped it
// (see platform::HeldLockFile::StillHeld).
platform::DosCode LockStillHeld(const std::string& guarded);

// Whether the lock this program holds on `guarded` lies on a file system
// that can lose it under its holder (a network or FUSE one,
// platform/file_system_traits.h); true when none is held here.
bool LockMayBeLost(const std::string& guarded);

// The attempts the shell's callers use: as many as the two seconds of
// the back-off allow.
inline constexpr std::uint16_t kAcquireAttempts = 0xFFFF;
inline constexpr std::uint16_t kReleaseAttempts = 1;

// The pause before attempt `attempt` (2..n) of a call, in microseconds,
// before jitter: 2 ms doubling up to 20 ms; 1 ms for a writer first in the
// queue. The pauses of one call stop at kBackOffBudget.
unsigned BackOffMicroseconds(std::uint16_t attempt, bool queued);
inline constexpr unsigned kBackOffBudget = 2000000;

// The sleep between attempts (default: the platform's). Tests pass a
// quicker one or one that counts; an empty function restores the default.
void SetBackOffPause(std::function<void(unsigned microseconds)> pause);

}  // namespace sharing

// The locks that serialise the writers of a shared file between
// workstations. A lock is the lock file beside the guarded file (same
// directory and base name, extension ".lck"), held open and locked by its
// holder between Acquire and Release. A program holds at most one lock at a
// time; no caller waits for a busy lock.
#pragma once

#include <cstdint>
#include <string>

namespace sharing {

// Splits a path the DOS way (directory up to and including the last "/",
// "\" or ":"; base name up to the first point after it, at most 8
// characters) and joins directory + base name + `extension`.
std::string SideFileName(const std::string& guarded, const std::string& extension);

// The lock file of a guarded file: ".../Message.dat" -> ".../Message.lck".
std::string LockFileName(const std::string& guarded);

// Takes the lock of `guarded` in up to `attempts` immediate attempts, without
// any pause between them. False when every attempt failed (held elsewhere, or
// the directory cannot be reached or written); nothing has changed then.
bool Acquire(const std::string& guarded, std::uint16_t attempts);

// Acquire with the reason of a failure: kBusy when the last attempt found
// the lock held, kUnreachable when the lock file could not be opened or
// made at all (a missing directory, one without write rights).
enum class AcquireResult { kTaken, kBusy, kUnreachable };
AcquireResult AcquireLock(const std::string& guarded, std::uint16_t attempts);

// Gives back the lock that Acquire took on `guarded`. When this program holds
// none of that name, creates the lock file afresh (empty), in up to
// `attempts` attempts. The result is for completeness; callers ignore it.
bool Release(const std::string& guarded, std::uint16_t attempts);

// Whether this program holds the lock of `guarded` now (for tests).
bool Holding(const std::string& guarded);

// The attempts the shell's callers use.
inline constexpr std::uint16_t kAcquireAttempts = 10;
inline constexpr std::uint16_t kReleaseAttempts = 1;

}  // namespace sharing

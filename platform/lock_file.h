// Lock files: an empty file beside a shared data file, locked by whoever
// changes that data file (exclusively) or reads it (shared). Holding is an
// open-file-description lock (F_OFD_SETLK) on the open lock file, so that
// it works between processes on one machine and over network file systems
// with locking. Closing the file, or the death of the holding process,
// frees the lock; the file itself stays on the disk, empty.
//
// Two bytes of the lock file are locked, never written:
//   byte 0  the lock itself: shared by readers, exclusive for a writer;
//   byte 1  the queue of writers: a writer that found byte 0 taken holds
//           byte 1 exclusively while it retries, and readers that see it
//           held stand back, so that a stream of readers whose shared locks
//           overlap cannot keep a writer out for good. A writer takes bytes
//           0 and 1 together, so that it cannot pass a writer in the queue.
//
// Shared directories are writable by every user of the network, so a lock
// file name may be a symbolic link planted by someone else: lock files are
// opened and created without following a symbolic link in their last
// component, and anything that is not a plain file is refused.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace platform {

// TryLockFile's code for a lock held by another open file description
// (the DOS sharing violation).
inline constexpr DosCode kLockHeld = 32;

enum class LockMode { kShared, kExclusive };

// A lock file held open by this process, locked once TryLock succeeded.
class HeldLockFile {
 public:
  // `opened`: which file the descriptor is (from its open's look);
  // `mayBeLost`: whether its file system can lose the lock under a holder
  // (file_system_traits.h).
  HeldLockFile(int fd, FileIdentity opened, bool mayBeLost) : fd_(fd), opened_(opened), mayBeLost_(mayBeLost) {}
  // Closing the descriptor frees the lock (and a place in the queue).
  ~HeldLockFile();
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;

  // One attempt at the lock in `mode`, without waiting: kOk when it is
  // taken, kLockHeld when another open of the lock file (in any process)
  // holds it in a conflicting mode or a writer waits in the queue. A writer
  // that fails keeps its place in the queue (when it got one) until its
  // next attempt or the end of the handle.
  DosCode TryLock(LockMode mode);
  // True while this writer is first in the queue (it is next, and may try
  // again soon).
  bool Queued() const { return queued_; }
  // Whether the lock, taken before, is still this holder's: kOk when
  // `path` still names the file it holds and, where the lock can be lost
  // (MayBeLost), the descriptor is sound and no other open of the lock file
  // holds a lock that conflicts with it (which it could only after the file
  // system dropped this one: a network client that lost its server, which
  // the server released after its timeout); dos::kLockLost otherwise. On a
  // local file system the kernel keeps the lock while the descriptor lives,
  // so one look at the name (someone put another file in its place) is
  // all there is to ask.
  DosCode StillHeld(const std::string& path) const;
  bool MayBeLost() const { return mayBeLost_; }

 private:
  int fd_;
  FileIdentity opened_;
  bool mayBeLost_;
  bool queued_ = false;  // byte 1 held: first in the queue of writers
};

// Opens the lock file without locking it, creating it empty (readable and
// writable by the group) when it is missing. A missing or unwritable
// directory gives its DOS code.
DosCode OpenLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held);

// Opens the data file `path` itself for the lock a writer holds on it
// beside its lock file's (the same two bytes, never written): a file that
// exists, opened without following a symbolic link, a regular file; never
// made. A member can put another lock file in the place of a held one, but
// the data file that the change writes through its descriptors is the one
// this lock is on. kFileNotFound when there is none.
DosCode OpenDataFileLock(const std::string& path, std::unique_ptr<HeldLockFile>* held);

// One attempt: OpenLockFile and an exclusive TryLock. kOk and `*held` set
// when the lock was taken; kLockHeld when it is held elsewhere. Never
// blocks.
DosCode TryLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held);

// Sleeps between two attempts at a lock.
void PauseBetweenAttempts(unsigned microseconds);

// Creates the lock file empty when it is missing (never through a symbolic
// link) and closes it again; an existing lock file is left as it is.
DosCode TouchLockFile(const std::string& path);

// The spelling under which a file of the shared directories is used: the
// name as given when it exists (or nothing of that name exists), otherwise
// an entry of its directory whose last component matches without regard to
// case (files from DOS networks come in upper case).
std::string ExistingSpelling(const std::string& path);

}  // namespace platform

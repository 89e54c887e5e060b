// Lock files: an empty file beside a shared data file that one workstation
// holds while it changes that data file. Holding is an exclusive
// open-file-description lock (F_OFD_SETLK) on the open lock file, so that
// it works between processes on one machine and over NFS with locking.
// Closing the file, or the death of the holding process, frees the lock;
// the file itself stays on the disk, empty.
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

// A lock file held open and locked by this process.
class HeldLockFile {
 public:
  explicit HeldLockFile(int fd) : fd_(fd) {}
  // Closing the descriptor frees the lock.
  ~HeldLockFile();
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;

 private:
  int fd_;
};

// One attempt: opens the lock file (creating it empty, readable and
// writable by the group, when it is missing) and takes the exclusive lock
// without waiting. kOk and `*held` set when the lock was taken; a lock held
// by another process (or another open of it in this one) gives
// kLockHeld, a missing or unwritable
// directory its DOS code. Never blocks.
DosCode TryLockFile(const std::string& path, std::unique_ptr<HeldLockFile>* held);

// Creates the lock file empty when it is missing (never through a symbolic
// link) and closes it again; an existing lock file is left as it is.
DosCode TouchLockFile(const std::string& path);

// The spelling under which a file of the shared directories is used: the
// name as given when it exists (or nothing of that name exists), otherwise
// an entry of its directory whose last component matches without regard to
// case (files from DOS networks come in upper case).
std::string ExistingSpelling(const std::string& path);

}  // namespace platform

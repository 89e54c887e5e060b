// The one place for a change of a shared file and for a read of one.
//
// A change (a delivery, the owner's delete, a broadcast, the removal of
// expired news) is a SharedChange object:
//   1. its constructor takes the lock of the guarded file exclusively (with
//      the back-off of shared_lock.h), rolls back (complete) or removes
//      (incomplete) a journal left beside the file by a holder that did not
//      finish, before anything reads the files, and makes the change's own
//      journal; a change whose journal cannot be made is refused (Ready
//      false, Problem names the cause) and writes nothing;
//   2. the caller opens the files the change covers through Files() (the
//      engine's keyfiles::OpenFile/OpenIndex with a file system), changes
//      and closes them; their writes are held back and made whole through
//      the rollback journal (journalled_files.h), so the change reaches the
//      files all or not at all, whatever happens: a killed program, an I/O
//      error, a full disk. Nothing else opens through Files();
//   3. Stamp renews the change stamp once the files are closed (a change
//      made with Stamping::kRenew has it renewed with its commit already);
//   4. the destructor ends the journal and gives the lock back.
// A read (a listing, a station load with nothing to remove) is a
// SharedRead: the lock is shared, and a leftover journal is rolled back
// under the lock taken exclusively instead.
//
// A change that finds its lock lost or its journal replaced (a network cut
// past the server's timeout) stops at once and writes nothing more: the
// engine is told kLockLost (journalled_files.h).
//
// Durability: by default nothing is synced, which survives a killed
// program, an I/O error and a full disk, not a power cut. With the sync
// setting (sync_setting.h: SYNC.ON in the user directory, or DESKHALL_SYNC
// set to 1), the journal is synced before the first overwrite, the files
// before the commit, and the stamp's directory after its rename.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/shared_lock.h"
#include "sharing/sync_setting.h"

namespace sharing {

class JournalledFiles;

// Whether a change renews the guarded file's stamp. A renewing change
// empties its journal at the commit and renames it over the stamp, so that
// the commit and the new stamp are one call.
enum class Stamping { kRenew, kKeep };

class SharedChange {
 public:
  // `files`: the file system underneath (the engine's, or a test's);
  // `guarded`: the guarded file, whose lock, journal and stamp lie beside
  // it; `covered`: the full names of every file the change may change, all
  // in the guarded file's directory.
  SharedChange(platform::FileSystem& files, const std::string& guarded, std::vector<std::string> covered,
               Stamping stamping, std::uint16_t attempts = kAcquireAttempts);
  ~SharedChange();
  SharedChange(const SharedChange&) = delete;
  SharedChange& operator=(const SharedChange&) = delete;

  // Whether the lock was taken and the journal made: the change may go on.
  bool Ready() const { return files_ != nullptr; }
  AcquireResult Lock() const { return lock_; }
  // Why a change with the lock taken is not Ready: the DOS code of the
  // journal's creation (kOk while Ready or when the lock was not taken).
  platform::DosCode Problem() const { return problem_; }

  // The file system through which the covered files are opened during the
  // change; any other name is refused (kAccessDenied). Refuses everything
  // while the change is not Ready.
  platform::FileSystem& Files();

  // Renews the stamp, once the files are closed: kOk when the stamp is new
  // (for a Stamping::kRenew change, the commit renewed it already where it
  // could), else the code of the failed renewal; the change itself stands.
  platform::DosCode Stamp();

  // The code of a file's close that failed after the commit (kOk when
  // none did): the change was made, and the caller says so with a warning.
  platform::DosCode CloseWarning() const;
  // Whether the change found its lock or its journal lost and stopped.
  bool LockLost() const;

 private:
  std::string guarded_;
  AcquireResult lock_;
  platform::DosCode problem_ = platform::dos::kOk;
  std::unique_ptr<JournalledFiles> files_;
};

class SharedRead {
 public:
  // `files`: the file system through which a leftover journal is rolled
  // back; the read itself opens its files as it likes.
  SharedRead(platform::FileSystem& files, const std::string& guarded, std::uint16_t attempts = kAcquireAttempts);
  ~SharedRead();
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;

  bool Taken() const { return lock_ == AcquireResult::kTaken; }
  AcquireResult Lock() const { return lock_; }

 private:
  std::string guarded_;
  AcquireResult lock_;
};

}  // namespace sharing

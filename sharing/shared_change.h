// The one place for a change of a shared file and for a read of one.
//
// A change (a delivery, the owner's delete, a broadcast, the removal of
// expired news) runs inside a SharedChange:
//   1. the lock of the guarded file is taken exclusively (with the
//      back-off of shared_lock.h);
//   2. a journal left beside the file by a holder that did not finish is
//      rolled back (complete) or removed (incomplete), before anything
//      reads the files;
//   3. the caller opens, changes and closes the data and index files with
//      the keyed-file engine; the engine's files of that directory are
//      held back and made whole through the rollback journal
//      (journalled_files.h), so the change reaches the files all or not at
//      all, whatever happens: a killed program, an I/O error, a full disk;
//   4. Stamp renews the change stamp, once the files are closed;
//   5. the end of the SharedChange gives the lock back.
// A read (a listing, a station load with nothing to remove) runs inside a
// SharedRead: the lock is shared, and a leftover journal is rolled back
// under the lock taken exclusively instead.
//
// Durability: by default nothing is synced, which survives a killed
// program, an I/O error and a full disk, not a power cut. With the sync
// setting (sync_setting.h: SYNC.ON in the user directory, or DESKHALL_SYNC
// set to 1), the journal is synced before the first overwrite, and the
// files before the commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "sharing/shared_lock.h"
#include "sharing/sync_setting.h"
#include "windows/list_window.h"

namespace sharing {

class JournalledFiles;

// For measurements and tests only: changes without the journal (false),
// the engine then writes the files directly as it did before journals
// existed; the default is true.
void UseJournal(bool on);
bool JournalInUse();

class SharedChange {
 public:
  SharedChange(const std::string& guarded, std::uint16_t attempts = kAcquireAttempts);
  ~SharedChange();
  SharedChange(const SharedChange&) = delete;
  SharedChange& operator=(const SharedChange&) = delete;

  // Whether the lock was taken (and the change may go on).
  bool Taken() const { return lock_ == AcquireResult::kTaken; }
  AcquireResult Lock() const { return lock_; }

  // Step 4: WriteStamp with `window` (its PollCount brought forward).
  void Stamp(windows::ListWindow& window);
  // Step 4 for a program that shows no window of the file: the stamp alone.
  void Stamp();
  // Step 4 done with step 3, for a change that closes its files and then
  // calls Stamp: the close of the last file renews the stamp with the
  // commit (journalled_files.h), so that Stamp has nothing left to make.
  // Called before the files are closed; without a journal, Stamp makes the
  // stamp as usual.
  void RenewStampAtCommit();

 private:
  std::string guarded_;
  AcquireResult lock_;
  platform::FileSystem* previous_ = nullptr;
  std::unique_ptr<JournalledFiles> files_;
};

class SharedRead {
 public:
  SharedRead(const std::string& guarded, std::uint16_t attempts = kAcquireAttempts);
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

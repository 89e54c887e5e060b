// The one place for a change of a shared file and for a read of one.
//
// A change (a delivery, the owner's delete, a broadcast, the removal of
// expired news) is a SharedChange object:
//   1. its constructor takes the lock of the guarded file exclusively (with
//      the back-off of shared_lock.h), rolls back (complete) or removes
//      (incomplete) a journal left beside the file by a holder that did not
//      finish, before anything reads the files, and opens the empty journal
//      that the last change kept (or makes one); a change whose lock file or journal cannot be made, or
//      (Stamping::kRenew) whose stamp could not be renewed after it, is
//      refused (Ready false; Refused, Problem and Cause say why) and
//      writes nothing;
//   2. the caller opens the files the change covers through Files() (the
//      engine's keyfiles::OpenFile/OpenIndex with a file system), changes
//      and closes them; their writes are held back and made whole through
//      the rollback journal (journalled_files.h), so the change reaches the
//      files all or not at all, whatever happens: a killed program, an I/O
//      error, a full disk. Nothing else opens through Files();
//   3. Stamp renews the change stamp once the files are closed (a change
//      made with Stamping::kRenew has it renewed with its commit already);
//   4. the destructor closes the journal (kept, empty) and gives the lock
//      back.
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
// and the stamp before the commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "platform/file_system.h"
#include "platform/lock_file.h"
#include "sharing/shared_lock.h"
#include "sharing/sync_setting.h"

namespace sharing {

class JournalledFiles;

// Whether a change renews the guarded file's stamp. A renewing change
// renews it with its commit: just before the journal is emptied, in place
// (the stamp's length made one more through a descriptor opened with the
// change), so that the commit and the new stamp take no file made or
// removed.
//
// So that a change is made whole or not at all, one whose stamp could not
// be renewed is refused before it writes anything: a stamp that does not
// open for writing here will be replaced by a new file renamed over it,
// and the change asks whether that rename would be allowed
// (platform::CheckStampReplaceable: a directory in the stamp's place, a
// sticky directory with another member's stamp). What no such check can
// foresee (an I/O error in the renewal itself) leaves the change made with
// the old stamp, and Stamp() tells it.
enum class Stamping { kRenew, kKeep };

// Why a change is not Ready.
enum class Refusal {
  kNone,      // Ready
  kBusy,      // the lock stayed held elsewhere through every attempt
  kLockFile,  // the lock file cannot be opened or made
  kJournal,   // the journal cannot be made beside the guarded file
  kStamp,     // the stamp could not be renewed after the change
  kLeftover,  // a journal left beside the file cannot be rolled back
};

class SharedChange {
 public:
  // `files`: the file system underneath (the engine's, or a test's);
  // `guarded`: the guarded file, whose lock, journal and stamp lie beside
  // it; `covered`: the full names of every file the change may change, all
  // in the guarded file's directory.
  // `sync`: the sync policy of the network (stores/network.h), which the
  // change follows for its journal, files and stamp.
  SharedChange(platform::FileSystem& files, const std::string& guarded, std::vector<std::string> covered,
               Stamping stamping, const SyncPolicy& sync, std::uint16_t attempts = kAcquireAttempts);
  ~SharedChange();
  SharedChange(const SharedChange&) = delete;
  SharedChange& operator=(const SharedChange&) = delete;

  // Whether the lock was taken and the journal made: the change may go on.
  bool Ready() const { return files_ != nullptr; }
  AcquireResult Lock() const { return lock_; }
  Refusal Refused() const { return refusal_; }
  // The DOS code of what refused the change: the lock file's open, the
  // journal's creation, the stamp's check (kOk while Ready or busy).
  platform::DosCode Problem() const { return problem_; }
  // The same in the operating system's words ("Permission denied"); "" while
  // Ready or busy.
  const std::string& Cause() const { return cause_; }
  // The refusal for its user, naming the files as the user knows them from
  // `shownGuarded` (the guarded file by the path the user gave):
  //   kBusy      "busy"
  //   kLockFile  "cannot open the lock file users/B/Message.lck: Permission denied"
  //   kJournal   "cannot write in users/B: Permission denied"
  //   kStamp     "cannot renew the change stamp users/B/Message.FLG: Operation not permitted"
  // "" while Ready.
  std::string RefusalText(const std::string& shownGuarded) const;

  // The file system through which the covered files are opened during the
  // change; any other name is refused (kAccessDenied). Refuses everything
  // while the change is not Ready.
  platform::FileSystem& Files();

  // Renews the stamp, once the files are closed: kOk when the stamp is new
  // (for a Stamping::kRenew change, the commit renewed it already where it
  // could), else the code of the failed renewal (its errno noted for
  // platform::ErrnoTextOf); the change itself stands.
  platform::DosCode Stamp();

  // The code of a file's close that failed after the commit (kOk when
  // none did): the change was made, and the caller says so with a warning.
  platform::DosCode CloseWarning() const;
  // Whether the change found its lock or its journal lost and stopped.
  bool LockLost() const;

 private:
  void Refuse(Refusal refusal, platform::DosCode code);

  std::string guarded_;
  // The file system underneath: the lock and the stamp go through it.
  platform::FileSystem& below_;
  bool sync_;
  platform::DosCode problem_ = platform::dos::kOk;  // before lock_: its initialiser sets it
  // The guarded file's directory, held while the change runs (when no one
  // holds it already): lock, journal, files and stamp all go through it.
  std::unique_ptr<platform::DirectoryHandle> held_;
  // The change's own lock (before lock_: its initialiser sets it), given
  // back after the journal's end.
  std::unique_ptr<HeldLock> heldLock_;
  // The data file's own lock beside it (null: nothing to lock there).
  std::unique_ptr<platform::HeldLockFile> dataLock_;
  AcquireResult lock_;
  Refusal refusal_ = Refusal::kNone;
  std::string cause_;
  std::unique_ptr<JournalledFiles> files_;
};

// The text that tells a stamp left old after a change was made (Stamp()
// gave `code`): "the change stamp users/B/Message.FLG was not renewed:
// <cause>; other desks show the change at their next reload" (for a lock
// lost after the change was made, that the next change renews it).
std::string StampNotRenewedText(const std::string& shownGuarded, platform::DosCode code);

class SharedRead {
 public:
  // `files`: the file system through which a leftover journal is rolled
  // back, following `sync` (the network's policy); the read itself opens
  // its files as it likes.
  SharedRead(platform::FileSystem& files, const std::string& guarded, const SyncPolicy& sync,
             std::uint16_t attempts = kAcquireAttempts);
  ~SharedRead();
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;

  bool Taken() const { return lock_ == AcquireResult::kTaken; }
  AcquireResult Lock() const { return lock_; }
  // Not empty where a journal left beside the file could not be rolled
  // back: the journal and the cause. The files are read as they are; only
  // a change is refused (deskcheck --repair puts the journal aside).
  const std::string& Leftover() const { return leftover_; }

 private:
  std::string guarded_;
  std::unique_ptr<platform::DirectoryHandle> held_;  // as in SharedChange
  std::unique_ptr<HeldLock> heldLock_;               // the read's own lock
  AcquireResult lock_;
  std::string leftover_;
};

}  // namespace sharing

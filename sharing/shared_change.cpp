#include "sharing/shared_change.h"

#include "keyfiles/error_report.h"
#include "sharing/change_stamp.h"
#include "sharing/journalled_files.h"
#include "sharing/rollback_journal.h"
#include "platform/dos_text.h"
#include "platform/shared_mode.h"
#include "platform/lock_file.h"
#include "platform/stamp_file.h"

namespace sharing {

namespace {

// A leftover journal that cannot be rolled back (a member may plant one
// that names a file others cannot write, a link, a FIFO) stops the change
// of those files only, never the program: the text names the journal and
// why (deskcheck reports it, and deskcheck --repair puts it aside).
std::string LeftoverText(const std::string& guarded, const RecoveryResult& result) {
  const std::string file = result.failedFile.empty() ? JournalFileName(guarded) : result.failedFile;
  const std::string cause = result.cause.empty() ? keyfiles::CauseText(result.code) : result.cause;
  return "the journal " + file + " of an unfinished change cannot be rolled back: " + cause +
         "; deskcheck --repair puts it aside";
}

// What Files() gives while a change is not Ready: nothing opens.
class RefusingFileSystem final : public platform::FileSystem {
 public:
  platform::DosCode OpenExisting(const std::string&, std::unique_ptr<platform::File>* file) override {
    file->reset();
    return platform::dos::kAccessDenied;
  }
  platform::DosCode CreateTruncate(const std::string&, std::unique_ptr<platform::File>* file) override {
    file->reset();
    return platform::dos::kAccessDenied;
  }
};

// The journal for a change, open and empty: the one the last change kept,
// else a new one. A journal with bytes in it (a change that did not
// finish), or one that does not open for writing here (another member's,
// a link, anything but a plain file), is dealt with first, as a leftover.
// Where a leftover cannot be rolled back, `*leftover` tells it and
// kAccessDenied comes back.
platform::DosCode TakeJournal(platform::FileSystem& fs, const std::string& guarded, bool sync,
                              std::unique_ptr<platform::File>* journal, std::string* leftover) {
  const std::string name = JournalFileName(guarded);
  platform::DosCode code = fs.OpenExisting(name, journal);
  if (code == platform::dos::kOk && *journal) {
    platform::OpenedFile seen;
    std::uint64_t length = 0;
    if ((*journal)->SeenAtOpen(&seen)) {
      length = seen.size;
    } else if ((*journal)->Size(&length) != platform::dos::kOk) {
      length = 1;  // not known to be empty: dealt with as a leftover
    }
    if (length == 0) return platform::dos::kOk;
    (void)(*journal)->Close();
  }
  journal->reset();
  if (code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound) {
    code = fs.CreateNew(name, journal);
    if (code != platform::dos::kFileExists) return code;
  }
  const RecoveryResult result = RecoverLeftover(fs, guarded, sync);
  if (result.code != platform::dos::kOk) {
    *leftover = LeftoverText(guarded, result);
    return result.code;
  }
  return fs.CreateNew(name, journal);
}

// Attempts at the data file's own lock: a holder that has it without the
// lock file came in by a lock file put in place of this one's, and ends
// soon.
constexpr int kDataLockAttempts = 20;

// The data file's own lock, beside the lock file's. False when another
// holds it through every attempt; true with `*lock` set when taken, or
// with it empty where there is nothing to lock (no data file: the change
// finds it missing) or the file system locks nothing (the lock file's
// lock is all there is).
bool LockDataFile(const std::string& guarded, std::unique_ptr<platform::HeldLockFile>* lock) {
  if (platform::OpenDataFileLock(guarded, lock) != platform::dos::kOk) {
    lock->reset();
    return true;
  }
  for (int attempt = 1; attempt <= kDataLockAttempts; ++attempt) {
    const platform::DosCode code = (*lock)->TryLock(platform::LockMode::kExclusive);
    if (code == platform::dos::kOk) return true;
    if (code != platform::kLockHeld) break;
    platform::PauseBetweenAttempts(BackOffMicroseconds(static_cast<std::uint16_t>(attempt + 1), false));
  }
  const bool held = (*lock)->TryLock(platform::LockMode::kExclusive) == platform::kLockHeld;
  lock->reset();
  return !held;
}

// The lock taken here exclusively, with the code of a lock file that could
// not be had.
AcquireResult TakeExclusive(platform::FileSystem& files, const std::string& guarded, std::uint16_t attempts,
                            std::unique_ptr<HeldLock>* lock, platform::DosCode* failure) {
  platform::ForgetNotedErrno();
  return TakeLock(files, guarded, attempts, LockMode::kExclusive, lock, failure);
}

}  // namespace

void SharedChange::Refuse(Refusal refusal, platform::DosCode code) {
  refusal_ = refusal;
  problem_ = code != platform::dos::kOk ? code : platform::dos::kAccessDenied;
  cause_ = platform::CauseText(problem_);
}

SharedChange::SharedChange(platform::FileSystem& files, const std::string& guarded, std::vector<std::string> covered,
                           Stamping stamping, const SyncPolicy& sync, std::uint16_t attempts)
    : guarded_(guarded),
      below_(files),
      sync_(sync.On()),
      held_(platform::HoldDirectoryOf(guarded)),
      lock_(TakeExclusive(files, guarded, attempts, &heldLock_, &problem_)) {
  if (lock_ == AcquireResult::kBusy) {
    refusal_ = Refusal::kBusy;
    return;
  }
  if (lock_ != AcquireResult::kTaken) {
    Refuse(Refusal::kLockFile, problem_);
    return;
  }
  // The data file is locked too: a member who puts another lock file in
  // place of the held one takes that one, never this, so no write of this
  // change can land in another holder's change.
  if (!LockDataFile(guarded, &dataLock_)) {
    heldLock_.reset();
    lock_ = AcquireResult::kBusy;
    refusal_ = Refusal::kBusy;
    return;
  }
  std::unique_ptr<platform::File> journal;
  std::string leftover;
  platform::DosCode code = TakeJournal(files, guarded, sync_, &journal, &leftover);
  if (!leftover.empty()) {
    Refuse(Refusal::kLeftover, code);
    cause_ = leftover;
    return;
  }
  // Without its journal a change could be left half done: it is refused.
  if (code != platform::dos::kOk || !journal) {
    Refuse(Refusal::kJournal, code);
    return;
  }
  StampToRenew stamp;
  if (stamping == Stamping::kRenew) {
    // The stamp is renewed with the commit, when the change can no longer
    // be taken back: a stamp that could not be renewed refuses the change
    // now, before anything is written (see Stamping). One that opens for
    // writing is renewed in place through this descriptor; else it will be
    // replaced, which its directory must allow.
    stamp.name = StampFileName(guarded);
    if (files.OpenExisting(stamp.name, &stamp.open) == platform::dos::kOk && stamp.open) {
      platform::OpenedFile seen;
      if (stamp.open->SeenAtOpen(&seen)) {
        stamp.length = seen.size;
      } else if (stamp.open->Size(&stamp.length) != platform::dos::kOk) {
        (void)stamp.open->Close();
        stamp.open.reset();
      }
    } else {
      stamp.open.reset();
    }
    if (!stamp.open) {
      platform::OpenedFile seen;
      const bool seenJournal = journal->SeenAtOpen(&seen);
      platform::FileTime stampTime;
      code = platform::CheckStampReplaceable(stamp.name, &stampTime, seenJournal ? &seen.owner : nullptr);
      if (code != platform::dos::kOk) {
        Refuse(Refusal::kStamp, code);
        (void)journal->Close();  // empty: kept for the next change
        return;
      }
    }
  }
  Ownership ownership;
  ownership.lockHeld = [lock = heldLock_.get()] { return lock->StillHeld(); };
  ownership.lockMayBeLost = heldLock_->MayBeLost();
  ownership.lockUnswappable = dataLock_ != nullptr && !dataLock_->MayBeLost();
  files_ = std::make_unique<JournalledFiles>(files, guarded, std::move(covered), std::move(journal), sync_,
                                             std::move(stamp), std::move(ownership));
}

SharedChange::~SharedChange() {
  if (files_) {
    (void)files_->Finish();
    files_.reset();
  }
  dataLock_.reset();
  heldLock_.reset();
}

platform::FileSystem& SharedChange::Files() {
  static RefusingFileSystem refusing;
  return files_ ? static_cast<platform::FileSystem&>(*files_) : refusing;
}

platform::DosCode SharedChange::Stamp() {
  if (files_ && files_->StampRenewed()) return platform::dos::kOk;
  if (LockLost()) return platform::dos::kLockLost;  // not this holder's stamp to renew
  return RenewStamp(below_, guarded_, sync_);
}

platform::DosCode SharedChange::CloseWarning() const {
  return files_ ? files_->CloseWarning() : platform::dos::kOk;
}

bool SharedChange::LockLost() const { return files_ && JournalLost(files_->State()); }

std::string SharedChange::RefusalText(const std::string& shownGuarded) const {
  switch (refusal_) {
    case Refusal::kNone: return "";
    case Refusal::kBusy: return "busy";
    case Refusal::kLockFile: return "cannot open the lock file " + LockFileName(shownGuarded) + ": " + cause_;
    case Refusal::kJournal: return "cannot write in " + platform::ParentDirectoryOf(shownGuarded) + ": " + cause_;
    case Refusal::kStamp: return "cannot renew the change stamp " + StampFileName(shownGuarded) + ": " + cause_;
    case Refusal::kLeftover: return cause_;
  }
  return "";
}

std::string StampNotRenewedText(const std::string& shownGuarded, platform::DosCode code) {
  // Made, then the lock lost before the stamp's rename: the emptied
  // journal is left, and the next holder renames it over the stamp.
  if (code == platform::dos::kLockLost)
    return "the change stamp " + StampFileName(shownGuarded) +
           " was not renewed: the lock was lost after the change was made; the next change renews it";
  return "the change stamp " + StampFileName(shownGuarded) + " was not renewed: " + platform::CauseText(code) +
         "; other desks show the change at their next reload";
}

SharedRead::SharedRead(platform::FileSystem& files, const std::string& guarded, const SyncPolicy& sync,
                       std::uint16_t attempts)
    : guarded_(guarded),
      held_(platform::HoldDirectoryOf(guarded)),
      lock_(TakeLock(files, guarded, attempts, LockMode::kShared, &heldLock_)) {
  if (!Taken()) return;
  if (!JournalExists(files, guarded)) return;
  // A change did not finish: the files are rolled back first, under the
  // lock taken exclusively, which this read then keeps.
  heldLock_.reset();
  lock_ = TakeLock(files, guarded, attempts, LockMode::kExclusive, &heldLock_);
  if (!Taken()) return;
  const RecoveryResult result = RecoverLeftover(files, guarded, sync.On());
  if (result.code != platform::dos::kOk) leftover_ = LeftoverText(guarded, result);
}

SharedRead::~SharedRead() = default;

}  // namespace sharing

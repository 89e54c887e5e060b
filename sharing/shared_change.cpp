#include "sharing/shared_change.h"

#include "keyfiles/error_report.h"
#include "sharing/change_stamp.h"
#include "sharing/journalled_files.h"
#include "sharing/rollback_journal.h"
#include "platform/dos_text.h"
#include "platform/shared_mode.h"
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
                           Stamping stamping, std::uint16_t attempts)
    : SharedChange(files, guarded, std::move(covered), stamping, CurrentSyncPolicy(), attempts) {}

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
  const std::string journalName = JournalFileName(guarded);
  // Making the journal is also the test for one left behind: the name is
  // created exclusively, and an existing one is dealt with first.
  std::unique_ptr<platform::File> journal;
  platform::DosCode code = files.CreateNew(journalName, &journal);
  if (code == platform::dos::kFileExists) {
    const RecoveryResult result = RecoverLeftover(files, guarded, sync_);
    if (result.code != platform::dos::kOk) {
      Refuse(Refusal::kLeftover, result.code);
      cause_ = LeftoverText(guarded, result);
      return;
    }
    code = files.CreateNew(journalName, &journal);
  }
  // Without its journal a change could be left half done: it is refused.
  if (code != platform::dos::kOk || !journal) {
    Refuse(Refusal::kJournal, code);
    return;
  }
  const std::string stampName = stamping == Stamping::kRenew ? StampFileName(guarded) : std::string();
  Ownership ownership;
  ownership.lockHeld = [lock = heldLock_.get()] { return lock->StillHeld(); };
  ownership.lockMayBeLost = heldLock_->MayBeLost();
  if (!stampName.empty()) {
    // The stamp is renewed after the commit, when the change can no longer
    // be taken back: a stamp that could not be renewed refuses the change
    // now, before anything is written (see Stamping). The journal's owner
    // is the account that makes the new stamp; the stamp's time, seen here
    // under the lock, is the one the new stamp must pass.
    platform::OpenedFile seen;
    const bool seenJournal = journal->SeenAtOpen(&seen);
    code = platform::CheckStampReplaceable(stampName, &ownership.stampTime, seenJournal ? &seen.owner : nullptr);
    if (code != platform::dos::kOk) {
      Refuse(Refusal::kStamp, code);
      (void)journal->Close();
      journal.reset();
      (void)files.Remove(journalName);  // empty: it rolls nothing back
      return;
    }
  }
  files_ = std::make_unique<JournalledFiles>(files, guarded, std::move(covered), std::move(journal), sync_,
                                             stampName, std::move(ownership));
}

SharedChange::~SharedChange() {
  if (files_) {
    (void)files_->Finish();
    files_.reset();
  }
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

SharedRead::SharedRead(platform::FileSystem& files, const std::string& guarded, std::uint16_t attempts)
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
  const RecoveryResult result = RecoverLeftover(files, guarded, SyncSetting());
  if (result.code != platform::dos::kOk) leftover_ = LeftoverText(guarded, result);
}

SharedRead::~SharedRead() = default;

}  // namespace sharing

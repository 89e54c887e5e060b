#include "sharing/shared_change.h"

#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "sharing/change_stamp.h"
#include "sharing/journalled_files.h"
#include "sharing/rollback_journal.h"

namespace sharing {

namespace {

bool& JournalSwitch() {
  static bool on = true;
  return on;
}

// A leftover journal that cannot be rolled back leaves files that nobody
// may read or change: the lock goes back and the engine's fatal report
// tells the user, naming the file that failed.
[[noreturn]] void CannotRecover(const std::string& guarded, const RecoveryResult& result) {
  Release(guarded, kReleaseAttempts);
  keyfiles::SetStatusCode(result.code);
  keyfiles::FatalError(result.failedFile.empty() ? JournalFileName(guarded) : result.failedFile, 0);
}

void RecoverOrEnd(platform::FileSystem& fs, const std::string& guarded) {
  const RecoveryResult result = RecoverLeftover(fs, guarded, SyncSetting());
  if (result.code != platform::dos::kOk) CannotRecover(guarded, result);
}

}  // namespace

void UseJournal(bool on) { JournalSwitch() = on; }
bool JournalInUse() { return JournalSwitch(); }

SharedChange::SharedChange(const std::string& guarded, std::uint16_t attempts)
    : guarded_(guarded), lock_(AcquireLock(guarded, attempts, LockMode::kExclusive)) {
  if (!Taken() || !JournalInUse()) return;
  platform::FileSystem& fs = keyfiles::CurrentFileSystem();
  const std::string journalName = JournalFileName(guarded);
  // Making the journal is also the test for one left behind: the name is
  // created exclusively, and an existing one is dealt with first.
  std::unique_ptr<platform::File> journal;
  platform::DosCode code = fs.CreateNew(journalName, &journal);
  if (code == platform::dos::kFileExists) {
    RecoverOrEnd(fs, guarded);
    code = fs.CreateNew(journalName, &journal);
  }
  // A directory in which no journal can be made (no write rights) gets the
  // change written directly, as the files always were.
  if (code != platform::dos::kOk) return;
  files_ = std::make_unique<JournalledFiles>(fs, guarded, std::move(journal), SyncSetting());
  previous_ = &fs;
  keyfiles::UseFileSystem(*files_);
}

SharedChange::~SharedChange() {
  if (files_) {
    keyfiles::UseFileSystem(*previous_);
    (void)files_->Finish();
    files_.reset();
  }
  if (Taken()) Release(guarded_, kReleaseAttempts);
}

void SharedChange::RenewStampAtCommit() {
  if (files_) files_->RenewStampAtCommit(StampFileName(guarded_));
}

void SharedChange::Stamp(windows::ListWindow& window) {
  if (files_ && files_->StampRenewed()) {
    StampWritten(window);
  } else {
    WriteStamp(guarded_, window);
  }
}

void SharedChange::Stamp() {
  if (files_ && files_->StampRenewed()) return;
  (void)platform::ReplaceStampFile(StampFileName(guarded_));
}

SharedRead::SharedRead(const std::string& guarded, std::uint16_t attempts)
    : guarded_(guarded), lock_(AcquireLock(guarded, attempts, LockMode::kShared)) {
  if (!Taken() || !JournalInUse()) return;
  platform::FileSystem& fs = keyfiles::CurrentFileSystem();
  if (!JournalExists(fs, guarded)) return;
  // A change did not finish: the files are rolled back first, under the
  // lock taken exclusively, which this read then keeps.
  Release(guarded, kReleaseAttempts);
  lock_ = AcquireLock(guarded, attempts, LockMode::kExclusive);
  if (Taken()) RecoverOrEnd(fs, guarded);
}

SharedRead::~SharedRead() {
  if (Taken()) Release(guarded_, kReleaseAttempts);
}

}  // namespace sharing

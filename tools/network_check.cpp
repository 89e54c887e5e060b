#include "tools/network_check.h"
#include "tools/group_check.h"
#include "tools/not_regular_text.h"
#include "tools/private_network_check.h"
#include "tools/user_list_editor.h"
#include "stores/private_network.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "console/console.h"
#include "keyfiles/checker.h"
#include "keyfiles/engine.h"
#include "keyfiles/error_report.h"
#include "keyfiles/file_rebuild.h"
#include "keyfiles/records_to_keep.h"
#include "stores/message_record.h"
#include "stores/message_store.h"
#include "stores/user_record.h"
#include "stores/news_record.h"
#include "news/stations.h"
#include "platform/beneath.h"
#include "platform/bytes.h"
#include "platform/checked_open.h"
#include "platform/cp437.h"
#include "platform/directory_list.h"
#include "platform/directories.h"
#include "platform/lock_file.h"
#include "platform/shared_mode.h"
#include "platform/open_failure.h"
#include "platform/private_access.h"
#include "platform/side_file_name.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "sharing/shared_lock.h"
#include "windows/menu_entries.h"
#include "windows/menu_file.h"

namespace tools {

namespace {

// What a kind of keyed file is: its record and key, and how a record's key
// is derived from its fields.
struct KeyedKind {
  std::uint16_t recLen = 0;
  std::uint8_t keyLen = 0;
  std::uint8_t dups = 0;
  const char* recordWord = "record";    // "message"
  const char* recordsWord = "records";  // "messages"
  std::function<std::string(const std::uint8_t*)> keyOf;
};

KeyedKind MessageKind() {
  KeyedKind kind;
  kind.recLen = stores::kMessageRecLen;
  kind.keyLen = stores::kMessageKeyLen;
  kind.dups = stores::kMessageKeyDups;
  kind.recordWord = "message";
  kind.recordsWord = "messages";
  // The key a delivery gives a message: from its stored Date and Time.
  kind.keyOf = [](const std::uint8_t* record) {
    namespace r = stores::message_record;
    return stores::MessageKey(platform::LoadCounted<12>(record + r::kDate),
                                 platform::LoadCounted<8>(record + r::kTime));
  };
  return kind;
}

KeyedKind UserKind() {
  KeyedKind kind;
  kind.recLen = stores::user_record::kSize;
  kind.keyLen = stores::user_record::kKeyLength;
  kind.dups = 0;
  kind.recordWord = "user";
  kind.recordsWord = "users";
  kind.keyOf = [](const std::uint8_t* record) { return stores::UserNameOf(record); };
  return kind;
}

std::string Count(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string List(const std::vector<std::int32_t>& refs) {
  std::string text;
  for (std::size_t i = 0; i < refs.size() && i < 5; ++i) text += (i == 0 ? "" : ", ") + std::to_string(refs[i]);
  if (refs.size() > 5) text += " and " + std::to_string(refs.size() - 5) + " more";
  return text;
}

int& LockWait() {
  static int ms = kLockWaitMs;
  return ms;
}

// The lock of a file for the time of its check: waits up to LockWait().
class FileLock {
 public:
  explicit FileLock(const std::string& guarded) : guarded_(guarded) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWait());
    platform::ForgetNotedErrno();
    for (;;) {
      result_ = sharing::TakeLock(guarded_, sharing::kAcquireAttempts, sharing::LockMode::kExclusive, &lock_, &failure_);
      if (result_ != sharing::AcquireResult::kBusy || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  sharing::AcquireResult Result() const { return result_; }
  platform::DosCode Failure() const { return failure_; }

 private:
  std::string guarded_;
  std::unique_ptr<sharing::HeldLock> lock_;  // given back at the end of the check
  sharing::AcquireResult result_ = sharing::AcquireResult::kBusy;
  platform::DosCode failure_ = platform::dos::kOk;
};

// Puts the journal of `guarded` aside after `damage` was found in it: told
// in the report (true: the check stops there, the journal could not be
// moved; false: it is aside and the files are checked as any).
bool PutAsideAndTell(const std::string& guarded, const std::string& shownDir, const std::string& damage,
                     FileReport& report) {
  std::string aside;
  const platform::DosCode code = sharing::PutJournalAside(guarded, &aside);
  if (code != platform::dos::kOk) {
    report.state = FileState::kDamaged;
    report.summary = "damaged: " + damage;
    report.notes.push_back("cannot put the journal aside: " + keyfiles::CauseText(code));
    return true;
  }
  report.notes.push_back(damage);
  report.notes.push_back("journal put aside as " + shownDir + platform::LastComponentOf(aside) +
                         " (kept for the administrator)");
  report.journalSetAside = true;
  return false;
}

// Where the lock and the journal stop a check, the report says so and
// returns true. A journal that can never be rolled back (it cannot be read,
// or a file it names may not be written: a link, a directory, a FIFO, a file
// of two names) is damage: told by name and cause; a repair puts it aside
// (kept beside for the administrator, the files then checked and repaired
// as any), so that the file works again.
bool Blocked(platform::FileSystem& fs, const std::string& guarded, const std::string& shownGuarded, const FileLock& lock, bool repair,
             bool syncs, FileReport& report) {
  if (lock.Result() == sharing::AcquireResult::kBusy) {
    report.state = FileState::kNotChecked;
    report.summary = "not checked: locked by another workstation (try again later)";
    return true;
  }
  const std::string shownJournal = sharing::JournalFileName(shownGuarded);
  std::string cause;
  const sharing::JournalCondition condition = sharing::ExamineJournal(fs, guarded, &cause);
  if (condition == sharing::JournalCondition::kNone) return false;
  // A journal that can be rolled back, or an incomplete one: its holder
  // was killed or failed in the middle of a change. An incomplete one rolls
  // nothing back: the files are whole (the empty journal kept between
  // changes is no journal here at all). A complete one puts
  // the files back as they were before that change; until then they are not
  // whole. A repair deals with either itself, as the next desk would.
  if (condition != sharing::JournalCondition::kDamaged) {
    if (repair && lock.Result() == sharing::AcquireResult::kTaken) {
      const sharing::RecoveryResult result =
          sharing::RecoverLeftover(fs, guarded, syncs);
      if (result.code != platform::dos::kOk) {
        // It looked whole but cannot be rolled back here (a file it names
        // may not be written): put aside as one that never could.
        const std::string damage = "the journal " + shownJournal + " of an unfinished change cannot be rolled back: " +
                                   (result.cause.empty() ? keyfiles::CauseText(result.code) : result.cause);
        return PutAsideAndTell(guarded, platform::DirectoryPartOf(shownGuarded), damage, report);
      }
      if (result.found == sharing::LeftoverJournal::kRolledBack)
        report.notes.push_back("an unfinished change rolled back from its journal");
      else
        report.notes.push_back("an incomplete journal (nothing changed) removed");
      return false;
    }
    if (condition == sharing::JournalCondition::kRollable) {
      report.state = FileState::kNotChecked;
      report.summary = "not checked: a change is in flight (journal " + shownJournal +
                       " present); deskcheck --repair or the next desk to open the file rolls it back";
      return true;
    }
    report.notes.push_back("an incomplete journal " + shownJournal +
                           " is there (nothing to roll back); the next desk or deskcheck --repair removes it");
    return false;
  }
  // The cause names files by their paths as opened; the report by the
  // names it shows.
  const std::string shownDir = platform::DirectoryPartOf(shownGuarded);
  const std::string dir = platform::DirectoryPartOf(guarded);
  if (!dir.empty() && cause.find(dir) != std::string::npos) {
    std::string shownCause;
    for (std::size_t at = 0;;) {
      const std::size_t hit = cause.find(dir, at);
      shownCause += cause.substr(at, hit == std::string::npos ? std::string::npos : hit - at);
      if (hit == std::string::npos) break;
      shownCause += shownDir;
      at = hit + dir.size();
    }
    cause = shownCause;
  }
  const std::string damage = "the journal " + shownJournal + " cannot be rolled back: " + cause;
  if (!repair || lock.Result() != sharing::AcquireResult::kTaken) {
    report.state = FileState::kDamaged;
    report.summary = "damaged: " + damage;
    report.notes.push_back(repair ? "cannot repair: the lock file cannot be made"
                                  : "deskcheck --repair puts the journal aside (as " +
                                        platform::LastComponentOf(sharing::AsideJournalName(shownJournal, 0)) +
                                        ") and checks the files");
    return true;
  }
  return PutAsideAndTell(guarded, shownDir, damage, report);
}

// Who can check and repair a file that this account may not: its owner or
// root, the administrator alone for root's own files. `what` is what they
// can do ("check and repair it").
std::string WhoMayFix(const std::string& path, const std::string& what) {
  platform::FileFacts facts;
  if (!platform::FactsOf(path, &facts)) return "its owner or the administrator (root) can " + what;
  if (facts.uid == platform::EffectiveAccount())
    return "it is this account's own: give it read and write permission (chmod u+rw), then " + what;
  if (facts.uid == 0) return "it is the administrator's: root can " + what;
  return "its owner " + platform::AccountText(facts.uid) + " or root can " + what;
}

// A file that is there but does not open here for reading (as the check
// opens it): not checked, with the cause. False when it is
// simply not there.
bool NotOpened(const std::string& path, const std::string& shown, FileReport& report) {
  // A symbolic link is never opened: that file is not there.
  if (platform::IsSymbolicLink(platform::ExistingSpelling(path))) return false;
  // Something else at its name (a FIFO, a directory) opens nothing: named.
  platform::FileFacts facts;
  if (platform::FactsOf(platform::ExistingSpelling(path), &facts) && !facts.isRegular) {
    report.state = FileState::kDamaged;
    report.summary = "damaged: " + shown + " " + NotRegularText(facts);
    return true;
  }
  const platform::DosCode code = platform::OpenFailureCode(path, /*forWriting=*/false);
  if (code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound) return false;
  report.state = FileState::kNotChecked;
  report.summary = "not checked: cannot open " + shown + ": " +
                   (code == platform::dos::kOk ? std::string("it did not open a moment ago") : keyfiles::CauseText(code));
  if (code == platform::dos::kAccessDenied) report.summary += "; " + WhoMayFix(path, "check and repair it");
  return true;
}

// A file that this account may read but not write is not checked: the
// check runs under the lock and with the access of the members who change
// it, and only an account that may write it may repair it. The cause and
// who can do it are told.
bool NotWritable(const std::string& path, const std::string& shown, FileReport& report) {
  const platform::DosCode code = platform::OpenFailureCode(path, /*forWriting=*/true);
  if (code == platform::dos::kOk || code == platform::dos::kFileNotFound || code == platform::dos::kPathNotFound)
    return false;
  report.state = FileState::kNotChecked;
  report.summary = "not checked: cannot open " + shown + " for writing here: " + keyfiles::CauseText(code) + "; " +
                   WhoMayFix(path, "check and repair it");
  return true;
}

// The lock file and the change stamp beside `guarded`: one that is not a
// regular file is damage (told by name and cause); a repair puts it aside
// beside it ("<name>.damaged"), so that the next change makes it anew.
// True where the check stops here.
bool OddSideFiles(const std::string& guarded, const std::string& shownGuarded, bool repair, FileReport& report) {
  struct Side {
    std::string name, shown;
    const char* what;
  };
  const Side sides[] = {{sharing::LockFileName(guarded), sharing::LockFileName(shownGuarded), "the lock file "},
                        {sharing::StampFileName(guarded), sharing::StampFileName(shownGuarded), "the change stamp "}};
  for (const auto& [name, shown, what] : sides) {
    const std::string spelled = platform::ExistingSpelling(name);
    platform::FileFacts facts;
    if (!platform::FactsOf(spelled, &facts)) continue;
    const std::string odd = NotRegularText(facts);
    if (odd.empty()) continue;
    const std::string shownSpelled = platform::DirectoryPartOf(shown) + platform::LastComponentOf(spelled);
    const std::string damage = what + shownSpelled + " " + odd;
    if (!repair) {
      report.state = FileState::kDamaged;
      report.summary = "damaged: " + damage;
      report.notes.push_back("deskcheck --repair puts it aside (as " + platform::LastComponentOf(spelled) +
                             ".damaged) and checks the files");
      return true;
    }
    platform::DosCode code = platform::dos::kFileExists;
    std::string aside;
    for (int attempt = 0; attempt < sharing::kAsideAttempts && code == platform::dos::kFileExists; ++attempt) {
      aside = spelled + ".damaged" + (attempt == 0 ? std::string() : "." + std::to_string(attempt));
      code = platform::RenameToNewName(spelled, aside);
    }
    if (code != platform::dos::kOk) {
      report.state = FileState::kDamaged;
      report.summary = "damaged: " + damage;
      report.notes.push_back("cannot put it aside: " + keyfiles::CauseText(code) + "; " +
                             WhoMayFix(platform::ParentDirectoryOf(spelled), "repair it"));
      return true;
    }
    report.notes.push_back(damage);
    report.notes.push_back("put aside as " + platform::DirectoryPartOf(shown) + platform::LastComponentOf(aside) +
                           " (kept for the administrator)");
    report.journalSetAside = true;
  }
  return false;
}

// The owner, group and bits a repair gives each new file: those of the
// file it replaces (the data file's for a missing index). False, with the
// note, when this account cannot give them back: then nothing is written.
bool OwnerToKeep(const std::string& dataPath, const std::string& indexPath, platform::FileOwner* dataOwner,
                 platform::FileOwner* indexOwner, bool* known, FileReport& report) {
  *known = false;
  const platform::DosCode code = keyfiles::OwnerOfFile(dataPath, dataOwner);
  if (code == platform::dos::kInvalidFunction) return true;  // a file system without owners
  if (code != platform::dos::kOk) {
    report.notes.push_back("cannot repair: cannot read the owner of " + platform::LastComponentOf(dataPath) + ": " +
                           keyfiles::CauseText(code));
    return false;
  }
  *known = true;
  *indexOwner = *dataOwner;
  if (!indexPath.empty() && keyfiles::OwnerOfFile(indexPath, indexOwner) != platform::dos::kOk)
    *indexOwner = *dataOwner;
  for (const platform::FileOwner* owner : {dataOwner, indexOwner}) {
    if (platform::MayGiveTo(*owner)) continue;
    report.notes.push_back("not repaired: its files are " + platform::AccountText(owner->uid) + "'s (group " +
                           std::to_string(owner->gid) +
                           "); a rebuilt file must keep that owner: run deskcheck --repair as that account or root");
    return false;
  }
  return true;
}

// A check that could not read a file (an I/O error, the file system's
// failure) found nothing about its bytes: not checked, not damaged.
bool NotRead(platform::DosCode readFailure, const std::string& shown, FileReport& report) {
  if (readFailure == platform::dos::kOk) return false;
  report.state = FileState::kNotChecked;
  report.summary = "not checked: cannot read " + shown + ": " + keyfiles::CauseText(readFailure);
  return true;
}

// A check without the file's lock (its lock file cannot be made here) may
// read a change half done by a member who can: the report says so.
void NoteUnlocked(const std::string& guarded, const std::string& shownGuarded, const FileLock& lock,
                  FileReport& report) {
  if (lock.Result() != sharing::AcquireResult::kUnreachable) return;
  (void)guarded;
  report.notes.push_back("checked without its lock: cannot open the lock file " +
                         sharing::LockFileName(shownGuarded) + ": " + keyfiles::CauseText(lock.Failure()));
}

// A repair replaces the file by a new one. Where the name is a symbolic
// link (or anything but a plain file) the replacement would land on
// whatever it leads to, perhaps outside the network: such a file is
// checked but never repaired. A name that is not there is fine (a missing
// index is made).
bool PlainFileOrMissing(const std::string& path) {
  const auto cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(dir, &entries) != platform::dos::kOk) return false;
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
  };
  const platform::DirectoryEntry* found = nullptr;
  for (const auto& entry : entries) {
    if (entry.name == base) found = &entry;
    else if (found == nullptr && upper(entry.name) == upper(base)) found = &entry;
  }
  return found == nullptr || found->isFile;
}

// The first of `paths` that has a second name (a hard link, perhaps to a
// file outside the network): no desk writes into such a file, and a repair
// writes it anew, which leaves the other name as it is. "" when none has.
std::string FileOfTwoNames(platform::FileSystem& fs, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::unique_ptr<platform::File> file;
    if (fs.OpenExistingReadOnly(path, &file) != platform::dos::kOk || !file) continue;
    const bool single = file->SingleLink();
    (void)file->Close();
    if (!single) return platform::LastComponentOf(path);
  }
  return std::string();
}

std::string TwoNamesText(const std::string& name) {
  return name + " has more than one link (a hard link to a file elsewhere)";
}

void RenewStamp(const std::string& dataPath, bool syncs) {
  // A desk then reloads; with the sync setting the new stamp is durable.
  (void)sharing::RenewStamp(platform::FileSystem::Posix(), dataPath, syncs);
}

// The findings on a data file and its index that the engine's checker does
// not see, from the records' status: a record in use that holds no record
// of the system's (a status other than 0). With `sameKeyAllowed` (the user
// list: userprep gives a repeated name no key) a record in use without a
// key whose key another record in use has is accepted.
struct PairFindings {
  keyfiles::PairCheck check;
  std::vector<std::int32_t> notRecords;   // in use by the chain, status not 0
  std::vector<std::int32_t> repeatedKeys;  // accepted records without a key
  bool Clean() const { return check.Clean() && notRecords.empty(); }
  std::string Text() const {
    std::string text = check.Clean() ? "" : check.Text();
    if (!notRecords.empty())
      text += (text.empty() ? "" : "; ") +
              std::string(notRecords.size() == 1 ? "a record is" : std::to_string(notRecords.size()) + " records are") +
              " neither free nor in use (status not 0): " + List(notRecords);
    return text;
  }
};

PairFindings CheckPair(platform::FileSystem& fs, const std::string& dataPath, const std::string& indexPath, const KeyedKind& kind,
                       bool sameKeyAllowed) {
  PairFindings found;
  found.check =
      keyfiles::CheckDataAndIndexDetail(fs, dataPath, kind.recLen, indexPath, kind.keyLen, kind.dups != 0, kind.keyOf);
  if (!found.check.DataProblem.empty() || !found.check.IndexProblem.empty()) return found;
  if (found.check.UnwalkedBytes != 0) {
    found.check.DataProblem =
        dataPath + " is too large to rebuild (" + std::to_string(found.check.UnwalkedBytes) + " bytes)";
    return found;
  }
  found.notRecords = found.check.NotRecords;
  // A record that is no record of the system's is reported as such, not as
  // one without a key; with `sameKeyAllowed` a repeated key is accepted.
  const std::set<std::int32_t> notRecords(found.notRecords.begin(), found.notRecords.end());
  const std::set<std::int32_t> taken(found.check.KeylessKeyTaken.begin(), found.check.KeylessKeyTaken.end());
  std::vector<std::int32_t> rest;
  for (const std::int32_t r : found.check.Keyless) {
    if (notRecords.count(r) != 0) continue;
    (sameKeyAllowed && taken.count(r) != 0 ? found.repeatedKeys : rest).push_back(r);
  }
  found.check.Keyless = rest;
  return found;
}

// Rebuilds the data file (header, free chain, no partial record) and the
// index of a damaged pair under its lock; keeps every record whose status is
// 0. False, with the reason, when a new file could not be put in place.
bool RepairPair(platform::FileSystem& fs, const std::string& dataPath, const std::string& indexPath, const KeyedKind& kind,
                bool sameKeyAllowed, bool syncs, const platform::FileOwner* dataOwner,
                const platform::FileOwner* indexOwner, FileReport& report) {
  keyfiles::StoredRecords records;
  std::string problem;
  if (!keyfiles::ReadStoredRecords(fs, dataPath, kind.recLen, &records, &problem)) {
    report.notes.push_back("cannot repair: " + problem);
    return false;
  }
  // Which records are kept: keyfiles/records_to_keep.h.
  const keyfiles::RecordsToKeep judged =
      keyfiles::JudgeRecordsToKeep(fs, records, indexPath, kind.keyLen, kind.dups != 0, kind.keyOf, sameKeyAllowed);
  keyfiles::MendStatus(&records, judged.Mended);
  if (!judged.Mended.empty())
    report.notes.push_back(Count(static_cast<std::int32_t>(judged.Mended.size()), "record", "records") +
                           " keyed by the index with a damaged status kept, the status mended: " +
                           List(judged.Mended));
  if (!judged.BlankTail.empty())
    report.notes.push_back(Count(static_cast<std::int32_t>(judged.BlankTail.size()), "zero-filled record",
                                 "zero-filled records") +
                           " at the end (never written) chained free: " + List(judged.BlankTail));
  const std::vector<bool>& inUse = judged.InUse;
  std::vector<keyfiles::IndexEntry> entries;
  for (std::int32_t r = 1; r < records.Count; ++r)
    if (inUse[static_cast<std::size_t>(r)]) entries.push_back({kind.keyOf(records.Record(r)), r});
  if (!judged.FreedByChain.empty())
    report.notes.push_back(Count(static_cast<std::int32_t>(judged.FreedByChain.size()), "record", "records") +
                           " of status 0 on the free chain without a key (deleted, a link damaged) kept free: " +
                           List(judged.FreedByChain));
  if (judged.Rekeyed > 0)
    report.notes.push_back(Count(judged.Rekeyed, "key", "keys") + " that did not match " +
                           (judged.Rekeyed == 1 ? "its record" : "their records") + " rebuilt from the record");
  if (!keyfiles::RewriteDataFile(fs, dataPath, platform::SideFileName(dataPath, ".RPD"), records, inUse, &problem,
                                 syncs, dataOwner)) {
    report.notes.push_back("cannot repair: " + problem);
    return false;
  }
  const auto kept = static_cast<std::int32_t>(entries.size());
  const std::int32_t freed = std::max<std::int32_t>(records.Count, 1) - 1 - kept;
  report.notes.push_back("data file rewritten: " + Count(kept, kind.recordWord, kind.recordsWord) + " kept, " +
                         Count(freed, "free record", "free records") + " chained");
  if (records.TailBytes != 0)
    report.notes.push_back(std::to_string(records.TailBytes) + " bytes of a partial record at the end cut off");
  std::vector<keyfiles::DataRef> refused;
  if (!keyfiles::RewriteIndex(fs, indexPath, platform::SideFileName(dataPath, ".RPX"), kind.keyLen, kind.dups, entries,
                              &refused, &problem, syncs, indexOwner)) {
    report.notes.push_back("cannot repair the index: " + problem);
    return false;
  }
  report.notes.push_back("index rebuilt: " + Count(kept - static_cast<std::int32_t>(refused.size()), "key", "keys"));
  if (!refused.empty())
    report.notes.push_back(Count(static_cast<std::int32_t>(refused.size()), kind.recordWord, kind.recordsWord) +
                           " with a name already there kept without a key: " + List(refused));
  return true;
}

FileReport CheckKeyedPair(platform::FileSystem& fs, const std::string& dataPath, const std::string& indexPath, const std::string& shown,
                          const std::string& shownData, const KeyedKind& kind, bool sameKeyAllowed, bool repair,
                          bool syncs) {
  FileReport report;
  report.name = shown;
  // The pair's directory held for the check and the repair (a store's is
  // held by its caller already).
  const auto held = platform::HoldDirectoryOf(dataPath);
  platform::ClearLastOpenRefusal();
  if (!keyfiles::FileOpens(fs, dataPath)) {
    // A file that is there but does not open here is not damaged: it was
    // not checked, and the cause says why.
    if (NotOpened(dataPath, shownData, report)) return report;
    const std::string refusal = platform::LastOpenRefusal();
    report.state = FileState::kDamaged;
    report.summary = platform::IsSymbolicLink(platform::ExistingSpelling(dataPath))
                         ? "damaged: the data file is a symbolic link, which is never followed"
                     : refusal.empty() ? "damaged: the data file is missing"
                                       : "damaged: the data file cannot be opened: " + platform::LastComponentOf(refusal);
    return report;
  }
  const std::string indexShown = platform::DirectoryPartOf(shownData) + platform::LastComponentOf(indexPath);
  if (NotWritable(dataPath, shownData, report) || NotWritable(indexPath, indexShown, report)) return report;
  if (OddSideFiles(dataPath, shownData, repair, report)) return report;
  const FileLock lock(dataPath);
  if (Blocked(fs, dataPath, shownData, lock, repair, syncs, report)) return report;
  NoteUnlocked(dataPath, shownData, lock, report);
  const bool indexThere = keyfiles::FileOpens(fs, indexPath);
  if (!indexThere) {
    if (NotOpened(indexPath, indexShown, report)) return report;
  }
  const std::string twoNames = FileOfTwoNames(fs, {dataPath, indexPath});
  PairFindings found;
  if (indexThere && twoNames.empty()) {
    found = CheckPair(fs, dataPath, indexPath, kind, sameKeyAllowed);
    if (NotRead(found.check.ReadFailure, shown, report)) return report;
    if (found.Clean()) {
      report.summary = "ok, " + Count(found.check.InUse, kind.recordWord, kind.recordsWord);
      if (report.journalSetAside) report.state = FileState::kRepaired;
      if (!found.repeatedKeys.empty())
        report.notes.push_back(Count(static_cast<std::int32_t>(found.repeatedKeys.size()), kind.recordWord,
                                     kind.recordsWord) +
                               " with a repeated name and no key, as userprep keeps them: " + List(found.repeatedKeys));
      return report;
    }
  }
  report.state = FileState::kDamaged;
  report.summary = "damaged: " + (!twoNames.empty() ? TwoNamesText(twoNames)
                                  : indexThere      ? found.Text()
                                                    : std::string("the index file is missing"));
  if (!repair) {
    report.notes.push_back("deskcheck --repair rebuilds it, keeping every " + std::string(kind.recordWord));
    return report;
  }
  if (lock.Result() != sharing::AcquireResult::kTaken) {
    report.notes.push_back("cannot repair: the lock file cannot be made");
    return report;
  }
  if (!PlainFileOrMissing(dataPath) || !PlainFileOrMissing(indexPath)) {
    report.notes.push_back("not repaired: a file of it is a symbolic link or not a plain file");
    return report;
  }
  platform::FileOwner dataOwner, indexOwner;
  bool ownerKnown = false;
  if (!OwnerToKeep(dataPath, indexThere ? indexPath : std::string(), &dataOwner, &indexOwner, &ownerKnown, report))
    return report;
  const bool rebuilt = RepairPair(fs, dataPath, indexPath, kind, sameKeyAllowed, syncs, ownerKnown ? &dataOwner : nullptr,
                                  ownerKnown ? &indexOwner : nullptr, report);
  if (rebuilt) RenewStamp(dataPath, syncs);
  const PairFindings after = CheckPair(fs, dataPath, indexPath, kind, sameKeyAllowed);
  if (after.check.ReadFailure != platform::dos::kOk) {
    report.state = FileState::kNotChecked;
    report.notes.push_back(std::string(rebuilt ? "rebuilt, but " : "") + "the check after the repair could not read it: " +
                           keyfiles::CauseText(after.check.ReadFailure) + "; run deskcheck again");
    return report;
  }
  if (rebuilt && after.Clean()) {
    report.state = FileState::kRepaired;
  } else {
    report.notes.push_back("still damaged: " + after.Text());
  }
  return report;
}

// The relative name of a path below the user directory, for the report.
std::string Shown(const std::string& userDir, const std::string& path) {
  const std::string prefix = userDir + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return dir + "/" + name;
}

// The station names of one menu file's station list (the submenu list of
// main choice 10), read as the desk reads the file: a list ends where an
// entry is not whole, an item size other than 102 is taken as stored.
void StationsOfMenuFile(platform::FileSystem& fs, const std::string& path, std::vector<std::string>* names) {
  std::unique_ptr<platform::File> file;
  if (fs.OpenExistingReadOnly(path, &file) != platform::dos::kOk || !file) return;
  std::uint64_t size = 0;
  if (file->Size(&size) != platform::dos::kOk || size > 1024 * 1024) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (file->ReadAt(0, bytes.data(), bytes.size(), &got) != platform::dos::kOk) return;
  (void)file->Close();
  bytes.resize(got);
  std::size_t at = windows::menu_file::kHeaderSize;
  for (std::size_t list = 0; list <= windows::kSubMenuCount; ++list) {
    if (at + windows::menu_file::kListHeaderSize > bytes.size()) return;
    const auto count = static_cast<std::int16_t>(platform::LoadU16(bytes.data() + at));
    const std::size_t itemSize = platform::LoadU16(bytes.data() + at + 2);
    at += windows::menu_file::kListHeaderSize;
    for (std::int16_t i = 0; i < count; ++i) {
      if (itemSize == 0 || at + itemSize > bytes.size()) return;
      if (list == windows::kSubMenuCount) {
        windows::SubMenuEntry entry{};
        std::copy_n(bytes.begin() + static_cast<long>(at), std::min(itemSize, entry.size()), entry.begin());
        const windows::SubMenuFields fields = windows::UnpackSubMenuEntry(entry);
        const std::string name = news::StationFileName(fields.Path + fields.Comm);
        if (!name.empty()) names->push_back(name);
      }
      at += itemSize;
    }
  }
}

bool IsMenuFileName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper == windows::kMenuFileName;
}

void FindMenuFiles(const std::string& dir, int levels, std::vector<std::string>* found) {
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(dir, &entries) != platform::dos::kOk) return;
  for (const auto& entry : entries)
    if (entry.isFile && IsMenuFileName(entry.name)) found->push_back(dir + "/" + entry.name);
  if (levels == 0) return;
  for (const auto& entry : entries)
    if (entry.isDirectory) FindMenuFiles(dir + "/" + entry.name, levels - 1, found);
}

}  // namespace

void SetLockWaitMs(int ms) { LockWait() = ms; }

int NetworkReport::ExitCode() const {
  bool repaired = false, notChecked = false, notShared = false;
  for (const auto& file : files) {
    if (file.state == FileState::kDamaged) return kExitDamageLeft;
    notChecked = notChecked || file.state == FileState::kNotChecked;
    notShared = notShared || file.state == FileState::kNotShared;
    repaired = repaired || file.state == FileState::kRepaired;
  }
  if (notChecked) return kExitNotChecked;
  if (notShared) return kExitNotShared;
  return repaired ? kExitRepaired : kExitSound;
}

FileReport CheckUserList(const std::string& userDir, bool repair, bool syncs, platform::FileSystem& fs) {
  return CheckKeyedPair(fs, Join(userDir, stores::kUserDataName), Join(userDir, stores::kUserIndexName),
                        std::string(stores::kUserDataName) + ", " + stores::kUserIndexName, stores::kUserDataName, UserKind(),
                        /*sameKeyAllowed=*/true, repair, syncs);
}

FileReport CheckMessageStore(const std::string& messageDir, const std::string& shown, bool repair, bool syncs,
                             platform::FileSystem& fs) {
  return CheckKeyedPair(fs, stores::StoreDataName(messageDir), stores::StoreIndexName(messageDir), shown,
                        shown.substr(0, shown.find(',')), MessageKind(), /*sameKeyAllowed=*/false, repair, syncs);
}

FileReport CheckStationFile(const std::string& path, const std::string& shown, bool repair, bool syncs,
                            const std::string& repairRefused, platform::FileSystem& fs) {
  // The station's directory held for the check and the repair (a caller
  // that holds it already keeps its own).
  const auto held = platform::HoldDirectoryOf(path);
  FileReport report;
  report.name = shown;
  platform::ClearLastOpenRefusal();
  if (!keyfiles::FileOpens(fs, path)) {
    if (NotOpened(path, shown, report)) return report;
    const std::string refusal = platform::LastOpenRefusal();
    if (!refusal.empty()) {
      // Something else stands at its name: a FIFO, a device, a directory.
      report.state = FileState::kDamaged;
      report.summary = "damaged: it cannot be opened: " + platform::LastComponentOf(refusal);
      return report;
    }
    report.state = FileState::kMissing;
    report.summary = "not there (a menu names it)";
    return report;
  }
  if (NotWritable(path, shown, report)) return report;
  if (OddSideFiles(path, shown, repair, report)) return report;
  const FileLock lock(path);
  if (Blocked(fs, path, shown, lock, repair, syncs, report)) return report;
  NoteUnlocked(path, shown, lock, report);
  std::string problem;
  keyfiles::StoredRecords records;
  const std::string twoNames = FileOfTwoNames(fs, {path});
  platform::DosCode readFailure = platform::dos::kOk;
  if (!twoNames.empty()) {
    problem = TwoNamesText(twoNames);
  } else if (keyfiles::CheckDataFile(fs, path, stores::kStationRecLen, &problem, &readFailure)) {
    std::int32_t items = 0;
    if (!keyfiles::ReadStoredRecords(fs, path, stores::kStationRecLen, &records, &problem, &readFailure)) {
      if (NotRead(readFailure, shown, report)) return report;
    }
    (void)keyfiles::StatusZeroRecords(records, &items);
    report.summary = "ok, " + Count(items, "news item", "news items");
    if (report.journalSetAside) report.state = FileState::kRepaired;
    return report;
  }
  if (NotRead(readFailure, shown, report)) return report;
  report.state = FileState::kDamaged;
  report.summary = "damaged: " + problem;
  if (!repair) {
    report.notes.push_back("deskcheck --repair rebuilds its free chain, keeping every news item");
    return report;
  }
  if (!repairRefused.empty()) {
    report.notes.push_back("not repaired: " + repairRefused);
    return report;
  }
  if (lock.Result() != sharing::AcquireResult::kTaken) {
    report.notes.push_back("cannot repair: the lock file cannot be made");
    return report;
  }
  if (!PlainFileOrMissing(path)) {
    report.notes.push_back("not repaired: it is a symbolic link or not a plain file");
    return report;
  }
  platform::FileOwner owner, unused;
  bool ownerKnown = false;
  if (!OwnerToKeep(path, std::string(), &owner, &unused, &ownerKnown, report)) return report;
  if (!keyfiles::ReadStoredRecords(fs, path, stores::kStationRecLen, &records, &problem)) {
    report.notes.push_back("cannot repair: " + problem);
    return report;
  }
  // A station file has no index: its news items are the records whose
  // status is 0 (the shell shows no other record); all others are chained
  // free, newsprep's first record that stands for no news among them.
  std::int32_t items = 0;
  const std::vector<bool> inUse = keyfiles::StatusZeroRecords(records, &items);
  if (!keyfiles::RewriteDataFile(fs, path, platform::SideFileName(path, ".RPD"), records, inUse, &problem,
                                 syncs, ownerKnown ? &owner : nullptr)) {
    report.notes.push_back("cannot repair: " + problem);
    return report;
  }
  RenewStamp(path, syncs);
  const std::int32_t freed = std::max<std::int32_t>(records.Count, 1) - 1 - items;
  report.notes.push_back("free chain rebuilt: " + Count(items, "news item", "news items") + " kept, " +
                         Count(freed, "free record", "free records") + " chained");
  if (records.TailBytes != 0)
    report.notes.push_back(std::to_string(records.TailBytes) + " bytes of a partial record at the end cut off");
  if (keyfiles::CheckDataFile(fs, path, stores::kStationRecLen, &problem, &readFailure)) {
    report.state = FileState::kRepaired;
  } else if (readFailure != platform::dos::kOk) {
    report.state = FileState::kNotChecked;
    report.notes.push_back("rebuilt, but the check after the repair could not read it: " +
                           keyfiles::CauseText(readFailure) + "; run deskcheck again");
  } else {
    report.notes.push_back("still damaged: " + problem);
  }
  return report;
}

std::vector<std::string> StationsOfMenus(const std::string& userDir, platform::FileSystem& fs) {
  std::vector<std::string> menus;
  FindMenuFiles(userDir, 2, &menus);
  std::vector<std::string> stations;
  std::set<std::string> seen;
  for (const auto& menu : menus) {
    std::vector<std::string> names;
    StationsOfMenuFile(fs, menu, &names);
    for (const auto& name : names) {
      const std::string path = Join(userDir, name);
      if (seen.insert(path).second) stations.push_back(path);
    }
  }
  return stations;
}

namespace {

// The files beside a guarded file that the members use: its lock and its
// change stamp, under the spelling they have on the disk.
void AddSideFiles(const std::string& guarded, const std::string& shown, std::vector<SharedPath>* paths) {
  paths->push_back({platform::ExistingSpelling(sharing::LockFileName(guarded)), sharing::LockFileName(shown),
                    SharedUse::kWritten});
  paths->push_back({platform::ExistingSpelling(sharing::StampFileName(guarded)), sharing::StampFileName(shown),
                    SharedUse::kRead});
}

// Whether a relative name climbs with "..".
bool Climbs(const std::string& relative) {
  std::size_t at = 0;
  while (at <= relative.size()) {
    const std::size_t slash = relative.find('/', at);
    const std::string part = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") return true;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return false;
}

// A station that a menu names: checked through its directory held beneath
// the user directory; one outside is reported without being opened, and
// nothing (no lock file either) is made beside it.
FileReport CheckStationOfMenu(const std::string& userDir, const std::string& station, bool repair, bool syncs,
                              platform::FileSystem& fs) {
  const std::string relative = Shown(userDir, station);
  FileReport report;
  report.name = platform::Cp437ToUtf8(relative);
  if (relative == station || Climbs(relative)) {
    report.state = FileState::kOutside;
    report.summary = "not opened: a menu names it outside the user directory";
    return report;
  }
  const auto cut = relative.find_last_of('/');
  const std::string dirPart = cut == std::string::npos ? std::string() : relative.substr(0, cut);
  const std::string base = cut == std::string::npos ? relative : relative.substr(cut + 1);
  const auto dir = platform::DirectoryHandle::OpenBeneath(userDir, dirPart);
  if (dir == nullptr) {
    // A directory beneath that does not open here (no permission) is not
    // checked, with the cause; one missing or leading out is not opened.
    const platform::DosCode code = platform::DirectoryFailureCode(dirPart.empty() ? userDir : Join(userDir, dirPart));
    if (code != platform::dos::kOk && code != platform::dos::kFileNotFound && code != platform::dos::kPathNotFound) {
      report.state = FileState::kNotChecked;
      report.summary = "not checked: cannot open " + report.name + ": " + keyfiles::CauseText(code);
      return report;
    }
    report.state = FileState::kOutside;
    report.summary = "not opened: its directory is missing or leads out of the user directory";
    return report;
  }
  return CheckStationFile(dir->Name() + "/" + base, report.name, repair, syncs, "", fs);
}

}  // namespace

NetworkReport CheckNetwork(const std::string& userDir, bool repair, bool syncs, platform::FileSystem& fs) {
  NetworkReport network;
  // What the members must be able to use together, for the group check.
  std::vector<SharedPath> shared{
      {userDir, ".", SharedUse::kDirectory},
      {Join(userDir, stores::kUserDataName), stores::kUserDataName, SharedUse::kRead},
      {Join(userDir, stores::kUserIndexName), stores::kUserIndexName, SharedUse::kRead},
      {platform::ExistingSpelling(sharing::LockFileName(Join(userDir, stores::kUserDataName))),
       sharing::LockFileName(stores::kUserDataName), SharedUse::kWritten}};
  // The user directory held for the whole check: the user list and its
  // repair go through this one descriptor.
  const auto held = platform::DirectoryHandle::Hold(userDir);
  network.files.push_back(CheckUserList(userDir, repair, syncs, fs));
  for (auto& report : CheckPrivateLayout(userDir, repair)) network.files.push_back(std::move(report));
  // The stores as the user list names them, read after its repair.
  keyfiles::StoredRecords users;
  std::string problem;
  if (keyfiles::ReadStoredRecords(fs, Join(userDir, stores::kUserDataName), stores::user_record::kSize, &users,
                                  &problem)) {
    std::set<std::string> seen;
    const std::vector<bool> inUse = keyfiles::StatusZeroRecords(users);
    for (std::int32_t r = 1; r < users.Count; ++r) {
      if (!inUse[static_cast<std::size_t>(r)]) continue;
      const std::uint8_t* record = users.Record(r);
      const std::string field = stores::MessageDirOf(record);
      // Names and fields are the shared file's bytes: shown as characters.
      const std::string user = platform::Cp437ToUtf8(console::TrimRight(stores::UserNameOf(record)));
      const std::string storeDir = Shown(userDir, stores::MessageDirectory(userDir, field));
      const std::string shownDir = platform::Cp437ToUtf8(storeDir);
      if (!seen.insert(storeDir).second) continue;  // a store two users share is checked once
      const auto store = stores::OpenStoreDirectory(userDir, field);
      if (store == nullptr) {
        FileReport report;
        report.name = shownDir + "/";
        const std::string dir = stores::MessageDirectory(userDir, field);
        const platform::DosCode code = platform::DirectoryFailureCode(dir);
        const bool notReached = code == platform::dos::kAccessDenied || code == platform::dos::kDiskReadError ||
                                code == platform::dos::kTooManyOpenFiles || code == platform::dos::kOutOfMemory;
        if (notReached && !platform::IsSymbolicLink(dir)) {
          // There, but it cannot be opened here (no permission, an I/O
          // error): not checked, not damaged.
          report.state = FileState::kNotChecked;
          report.summary = "not checked: cannot open the message directory of user " + user + ": " +
                           keyfiles::CauseText(code) +
                           (code == platform::dos::kAccessDenied ? "; " + WhoMayFix(dir, "check it") : std::string());
        } else {
          report.state = FileState::kDamaged;
          report.summary = "damaged: the message directory of user " + user +
                           " is missing or not a directory beneath the user directory";
        }
        network.files.push_back(report);
        continue;
      }
      const std::string shown = shownDir + "/Message.dat, Message.nx1 (" + user + ")";
      network.files.push_back(CheckMessageStore(store->Name(), shown, repair, syncs, fs));
      // The owner's --repair takes in the drops waiting, into a sound store.
      if (repair && network.files.back().state != FileState::kDamaged)
        if (auto folded = FoldOwnersDrops(userDir, *store, shownDir, fs, syncs)) network.files.push_back(std::move(*folded));
      const std::string data = stores::StoreDataName(store->Path());
      shared.push_back({store->Path(), shownDir, SharedUse::kDirectory});
      shared.push_back({data, shownDir + "/Message.dat", SharedUse::kWritten});
      shared.push_back({stores::StoreIndexName(store->Path()), shownDir + "/Message.nx1", SharedUse::kWritten});
      AddSideFiles(data, shownDir + "/Message.dat", &shared);
    }
  }
  // The stores that userprep put aside (a removed user's, or an earlier
  // user's found where a new user was added): listed, not opened.
  std::vector<platform::DirectoryEntry> entries;
  if (platform::ListDirectory(userDir, &entries) == platform::dos::kOk)
    for (const auto& entry : entries)
      if (entry.isDirectory && IsSetAsideName(entry.name)) {
        FileReport report;
        report.name = platform::Cp437ToUtf8(entry.name) + "/";
        report.summary = "put aside: an earlier user's message store (no user reads it; the administrator's to keep "
                         "or delete)";
        network.files.push_back(report);
      }
  // A menu is any user's to edit: only the network's own files, beneath
  // the user directory, are opened.
  for (const auto& station : StationsOfMenus(userDir, fs)) {
    FileReport report = CheckStationOfMenu(userDir, station, repair, syncs, fs);
    if (report.state != FileState::kOutside) {
      const std::string shown = Shown(userDir, station);
      const auto cut = shown.find_last_of('/');
      shared.push_back({platform::ParentDirectoryOf(station), cut == std::string::npos ? "." : shown.substr(0, cut),
                        SharedUse::kDirectory});
      shared.push_back({platform::ExistingSpelling(station), shown, SharedUse::kWritten});
      AddSideFiles(station, shown, &shared);
    }
    network.files.push_back(std::move(report));
  }
  // A private network keeps its stores from the group on purpose; its
  // modes are checked by the private layout's check above.
  if (!stores::IsPrivateNetwork(userDir)) {
    for (FileReport& report : CheckGroupAccess(userDir, shared)) network.files.push_back(std::move(report));
  }
  return network;
}

std::vector<std::string> ReportLines(const FileReport& report) {
  std::vector<std::string> lines{report.name + ": " + report.summary};
  for (const auto& note : report.notes) lines.push_back("  " + note);
  if (report.state == FileState::kRepaired) lines.push_back("  repaired");
  return lines;
}

}  // namespace tools

#include "sharing/journalled_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/side_file_name.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"

namespace sharing {

struct JournalledFiles::Tracked {
  struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    std::uint64_t End() const { return offset + bytes.size(); }
  };

  JournalledFiles* owner = nullptr;  // null once the change has ended
  std::unique_ptr<platform::File> inner;
  std::string name;  // last component
  bool open = true;
  bool lengthKnown = false;
  bool openLengthUsable = true;  // nothing written through it since its open
  std::uint64_t original = 0;  // the length on disk, where this cycle began
  // What the engine read from the disk in this cycle: original bytes, by
  // offset (a repeated read of one offset replaces the earlier one).
  struct Read {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Read> reads;
  std::vector<Write> writes;  // held back, in the engine's order

  platform::DosCode OriginalLength(std::uint64_t* length) {
    if (!lengthKnown) {
      // The length its open saw, under the change's lock: nobody else has
      // written since.
      platform::OpenedFile seen;
      if (openLengthUsable && inner->SeenAtOpen(&seen)) {
        original = seen.size;
      } else {
        const platform::DosCode code = inner->Size(&original);
        if (code != platform::dos::kOk) return code;
      }
      openLengthUsable = false;
      lengthKnown = true;
    }
    *length = original;
    return platform::dos::kOk;
  }

  void Remember(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    for (Read& read : reads) {
      if (read.offset == offset) {
        read.bytes.assign(data, data + size);
        return;
      }
    }
    if (reads.empty()) reads.reserve(8);
    reads.push_back(Read{offset, std::vector<std::uint8_t>(data, data + size)});
  }

  void ForgetReads() { reads.clear(); }

  std::uint64_t LogicalLength() const {
    std::uint64_t length = original;
    for (const Write& w : writes) length = std::max(length, w.End());
    return length;
  }

  // The original bytes of [offset, offset + size), all below the original
  // length: from a read of this cycle, else from the disk.
  platform::DosCode Original(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>* bytes) {
    for (const Read& read : reads) {
      if (read.offset <= offset && read.offset + read.bytes.size() >= offset + size) {
        const std::uint8_t* from = read.bytes.data() + (offset - read.offset);
        bytes->assign(from, from + size);
        return platform::dos::kOk;
      }
    }
    bytes->resize(size);
    std::size_t got = 0;
    const platform::DosCode code = inner->ReadAt(offset, bytes->data(), size, &got);
    if (code != platform::dos::kOk) return code;
    return got == size ? platform::dos::kOk : platform::dos::kDiskReadError;
  }
};

namespace {

// The engine's handle of a held-back file.
class HeldBackFile final : public platform::File {
 public:
  explicit HeldBackFile(std::shared_ptr<JournalledFiles::Tracked> tracked) : t_(std::move(tracked)) {}

  platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
    *transferred = 0;
    if (!t_->open) return platform::dos::kInvalidHandle;
    std::size_t got = 0;
    const platform::DosCode code = t_->inner->ReadAt(offset, buffer, size, &got);
    if (code != platform::dos::kOk) return code;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (got > 0 && t_->owner != nullptr) t_->Remember(offset, out, got);
    std::uint64_t end = offset + got;
    for (const auto& w : t_->writes) {
      const std::uint64_t from = std::max(offset, w.offset);
      const std::uint64_t to = std::min<std::uint64_t>(offset + size, w.End());
      if (from >= to) continue;
      std::memcpy(out + (from - offset), w.bytes.data() + (from - w.offset), static_cast<std::size_t>(to - from));
      if (from <= end) end = std::max(end, to);
    }
    *transferred = static_cast<std::size_t>(end - offset);
    return platform::dos::kOk;
  }

  platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                            std::size_t* transferred) override {
    *transferred = 0;
    if (!t_->open) return platform::dos::kInvalidHandle;
    if (t_->owner == nullptr) return platform::dos::kAccessDenied;  // the change has ended
    std::uint64_t length = 0;
    const platform::DosCode code = t_->OriginalLength(&length);
    if (code != platform::dos::kOk) return code;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // The engine writes whole records: a range is written again whole or
    // not at all, so a repeat replaces the earlier bytes in place.
    auto same = std::find_if(t_->writes.begin(), t_->writes.end(),
                             [&](const auto& w) { return w.offset == offset && w.bytes.size() == size; });
    if (same != t_->writes.end()) {
      std::memcpy(same->bytes.data(), in, size);
    } else {
      if (t_->writes.empty()) t_->writes.reserve(4);
      t_->writes.push_back({offset, std::vector<std::uint8_t>(in, in + size)});
    }
    *transferred = size;
    return platform::dos::kOk;
  }

  platform::DosCode Size(std::uint64_t* size) override {
    *size = 0;
    if (!t_->open) return platform::dos::kInvalidHandle;
    std::uint64_t length = 0;
    const platform::DosCode code = t_->OriginalLength(&length);
    if (code != platform::dos::kOk) return code;
    *size = t_->LogicalLength();
    return platform::dos::kOk;
  }

  platform::DosCode Commit() override {
    if (!t_->open) return platform::dos::kInvalidHandle;
    if (t_->owner == nullptr) return t_->inner->Commit();
    const platform::DosCode code = t_->owner->MakeWhole();
    if (code != platform::dos::kOk) return code;
    return t_->inner->Commit();
  }

  platform::DosCode Sync() override {
    const platform::DosCode code = Commit();
    return code != platform::dos::kOk ? code : t_->inner->Sync();
  }

  platform::DosCode Close() override {
    if (!t_->open) return platform::dos::kFileNotOpen;
    t_->open = false;
    if (t_->owner == nullptr) return t_->inner ? t_->inner->Close() : platform::dos::kOk;
    return t_->owner->FileClosed();
  }

 private:
  std::shared_ptr<JournalledFiles::Tracked> t_;
};

// Which file an open journal is: what its open saw, else asked.
bool IdentityOfOpened(platform::File& journal, platform::FileIdentity* identity) {
  platform::OpenedFile seen;
  if (journal.SeenAtOpen(&seen)) {
    *identity = seen.identity;
    return true;
  }
  return journal.Identity(identity) == platform::dos::kOk;
}

}  // namespace

namespace {

// Checked builds: without NDEBUG, or with a sanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define DESKHALL_JOURNAL_CHECKED 1
#endif
#endif
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define DESKHALL_JOURNAL_CHECKED 1
#endif

#ifdef DESKHALL_JOURNAL_CHECKED
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

[[noreturn]] void JournalFault(const char* what, JournalState from, JournalState to) {
  std::fprintf(stderr, "journal: %s (%s -> %s)\n", what, JournalStateName(from), JournalStateName(to));
  std::abort();
}

}  // namespace

const char* JournalStateName(JournalState state) {
  switch (state) {
    case JournalState::kEmpty: return "kEmpty";
    case JournalState::kHoldsOriginals: return "kHoldsOriginals";
    case JournalState::kRemoved: return "kRemoved";
    case JournalState::kKept: return "kKept";
    case JournalState::kMustStay: return "kMustStay";
    case JournalState::kLockLost: return "kLockLost";
    case JournalState::kLostAfterCommit: return "kLostAfterCommit";
  }
  return "?";
}

bool JournalTransitionAllowed(JournalState from, JournalState to) {
  using S = JournalState;
  switch (from) {
    case S::kEmpty: return to == S::kHoldsOriginals || to == S::kKept || to == S::kLockLost;
    case S::kHoldsOriginals:
      return to == S::kEmpty || to == S::kRemoved || to == S::kMustStay || to == S::kLockLost ||
             to == S::kLostAfterCommit;
    case S::kRemoved: return to == S::kEmpty || to == S::kLockLost;
    case S::kKept:
    case S::kMustStay:
    case S::kLockLost:
    case S::kLostAfterCommit: return false;
  }
  return false;
}

void JournalledFiles::MoveTo(JournalState next) {
  if (!JournalTransitionAllowed(state_, next)) {
    if (kChecked) JournalFault("a transition the table refuses", state_, next);
    return;
  }
  state_ = next;
  CheckInvariant();
}

void JournalledFiles::CheckInvariant() const {
  if (!kChecked) return;
  bool holds = true;
  switch (state_) {
    case JournalState::kEmpty:
    case JournalState::kHoldsOriginals: holds = journal_ != nullptr; break;
    case JournalState::kRemoved:
    case JournalState::kKept:
    case JournalState::kLockLost:
    case JournalState::kLostAfterCommit: holds = journal_ == nullptr; break;
    case JournalState::kMustStay: break;  // open until Finish leaves it
  }
  if (JournalLost(state_)) {
    for (const auto& t : files_) holds = holds && t->writes.empty();
  }
  if (!holds) JournalFault("a state whose invariant does not hold", state_, state_);
}

JournalledFiles::JournalledFiles(platform::FileSystem& inner, const std::string& guarded,
                                 std::vector<std::string> covered, std::unique_ptr<platform::File> journal, bool sync,
                                 StampToRenew stamp, Ownership ownership)
    : ForwardingFileSystem(inner),
      covered_(std::move(covered)),
      journalName_(JournalFileName(guarded)),
      journal_(std::move(journal)),
      sync_(sync),
      stampName_(std::move(stamp.name)),
      stamp_(std::move(stamp.open)),
      stampLength_(stamp.length),
      lockHeld_(std::move(ownership.lockHeld)),
      lockMayBeLost_(ownership.lockMayBeLost),
      lockUnswappable_(ownership.lockUnswappable) {
  files_.reserve(4);  // a change opens a data file and its index
  journalIdKnown_ = journal_ && IdentityOfOpened(*journal_, &journalId_);
  CheckInvariant();
}

bool JournalledFiles::JournalNameOurs() {
  nameLooked_ = false;
  if (!journalIdKnown_) return true;  // a file system that cannot tell
  platform::FileIdentity named;
  const platform::DosCode code = inner_.IdentityOf(journalName_, &named);
  if (code == platform::dos::kInvalidFunction) return true;
  if (code != platform::dos::kOk || named != journalId_) return false;
  nameLooked_ = true;
  return true;
}

void JournalledFiles::GiveUp(JournalState lost) {
  for (const auto& t : files_) t->writes.clear();
  if (journal_) {
    (void)journal_->Close();
    journal_.reset();
  }
  MoveTo(lost);
}

bool JournalledFiles::LockOurs() const { return !lockHeld_ || lockHeld_() == platform::dos::kOk; }

bool JournalledFiles::StillOwnsAll() {
  if (!LockOurs()) return false;
  if (journal_ && journalIdKnown_) {
    platform::FileIdentity open;
    const platform::DosCode code = journal_->Identity(&open);
    if (code != platform::dos::kInvalidFunction && (code != platform::dos::kOk || open != journalId_)) return false;
  }
  return !journal_ || JournalNameOurs();
}

platform::DosCode JournalledFiles::StillOwn() {
  if (JournalLost(state_)) return platform::dos::kLockLost;
  if (StillOwnsAll()) return platform::dos::kOk;
  GiveUp(JournalState::kLockLost);
  return platform::dos::kLockLost;
}

platform::DosCode JournalledFiles::BeforeWrite() {
  if (lockMayBeLost_) return StillOwn();
  if (JournalLost(state_)) return platform::dos::kLockLost;
  if (lockUnswappable_ || LockOurs()) return platform::dos::kOk;
  GiveUp(JournalState::kLockLost);
  return platform::dos::kLockLost;
}

void JournalledFiles::PutBackAfterLoss(const Plan* plan) {
  // Where the lock can be lost, the files may be another holder's by now.
  if (plan == nullptr || lockMayBeLost_ || !LockOurs()) return;
  (void)RollBackNow(plan->image, plan->changed);
}

JournalledFiles::~JournalledFiles() { (void)Finish(); }

bool JournalledFiles::Covers(const std::string& path) const {
  return std::find(covered_.begin(), covered_.end(), path) != covered_.end();
}

platform::DosCode JournalledFiles::OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) {
  file->reset();
  if (!Covers(path)) return platform::dos::kAccessDenied;
  auto tracked = std::make_shared<Tracked>();
  const platform::DosCode code = inner_.OpenExisting(path, &tracked->inner);
  if (code != platform::dos::kOk) return code;
  if (lockMayBeLost_) {
    // Where the lock can be lost, the handle that writes holds a lock of
    // its own: a server that released this client's locks refuses its
    // later writes through it (a fencing file system), instead of letting
    // a late write land in the change of the holder that came after.
    const platform::DosCode fenced = tracked->inner->HoldFenceLock();
    if (fenced != platform::dos::kOk && fenced != platform::dos::kInvalidFunction) {
      (void)tracked->inner->Close();
      return fenced;
    }
  }
  tracked->owner = this;
  tracked->name.assign(path, platform::NameStartOf(path));
  files_.push_back(tracked);
  *file = std::make_unique<HeldBackFile>(tracked);
  return platform::dos::kOk;
}

platform::DosCode JournalledFiles::CreateTruncate(const std::string&, std::unique_ptr<platform::File>* file) {
  // A change changes existing files; making one anew is not a change.
  file->reset();
  return platform::dos::kAccessDenied;
}

platform::DosCode JournalledFiles::WriteJournal(const std::vector<std::uint8_t>& image) {
  if (const platform::DosCode own = BeforeWrite(); own != platform::dos::kOk) return own;
  if (!journal_) {
    // The journal went with the commit of an earlier part of this change.
    platform::DosCode code = inner_.CreateNew(journalName_, &journal_);
    if (code == platform::dos::kFileExists) {
      (void)inner_.Remove(journalName_);
      code = inner_.CreateNew(journalName_, &journal_);
    }
    if (code != platform::dos::kOk) return code;
    directorySynced_ = false;
    journalIdKnown_ = IdentityOfOpened(*journal_, &journalId_);
    MoveTo(JournalState::kEmpty);
  }
  // Written from here on: an interrupted write leaves a torn journal, which
  // rolls nothing back, and nothing has been overwritten yet.
  stampRenewed_ = false;
  nameLooked_ = false;
  platform::DosCode code = platform::WriteWhole(*journal_, 0, image.data(), image.size());
  if (code == platform::dos::kOk && sync_) code = journal_->Sync();
  if (code == platform::dos::kOk && sync_ && !directorySynced_) {
    code = inner_.SyncDirectoryOf(journalName_);
    directorySynced_ = code == platform::dos::kOk;
  }
  if (code == platform::dos::kOk) MoveTo(JournalState::kHoldsOriginals);
  return code;
}

platform::DosCode JournalledFiles::RemoveJournal(const Plan* plan) {
  if (!nameLooked_ && !JournalNameOurs()) {
    // Another holder's journal by now: left alone. The complete journal
    // still stood for this cycle, which is therefore not made.
    GiveUp(JournalState::kLockLost);
    PutBackAfterLoss(plan);
    return platform::dos::kLockLost;
  }
  // Closed before its name goes: a file that no descriptor holds goes with
  // its name, instead of being kept as an orphan until its close (or, on a
  // network client, renamed aside).
  (void)journal_->Close();
  journal_.reset();
  const platform::DosCode code = inner_.Remove(journalName_);
  if (code != platform::dos::kOk) {
    // Neither emptied nor removed: the journal stays complete, and the next
    // holder rolls the change back.
    MoveTo(JournalState::kMustStay);
    return code;
  }
  if (sync_) (void)inner_.SyncDirectoryOf(journalName_);
  MoveTo(JournalState::kRemoved);
  return platform::dos::kOk;
}

platform::DosCode JournalledFiles::EmptyJournal() {
  nameLooked_ = false;
  platform::DosCode code = journal_->Truncate(0);
  if (code == platform::dos::kOk && sync_) code = journal_->Sync();
  return code;
}

platform::DosCode JournalledFiles::AfterEmptied(const Plan* plan) {
  // A network change looked at everything just before it emptied the
  // journal; a local one looks at the journal's name now.
  if (lockMayBeLost_ || JournalNameOurs()) return platform::dos::kOk;
  if (plan != nullptr && LockOurs()) {
    // Only the journal's name was taken, the lock is this change's: nobody
    // else puts the files back, so the change does it itself and is not
    // made.
    GiveUp(JournalState::kLockLost);
    PutBackAfterLoss(plan);
    return platform::dos::kLockLost;
  }
  // The lock went after the commit: the change stands, and the next holder
  // finds an emptied journal, which rolls nothing back.
  GiveUp(JournalState::kLostAfterCommit);
  return platform::dos::kOk;
}

void JournalledFiles::RenewStampNow() {
  if (stampName_.empty()) return;
  const platform::DosCode code =
      stamp_ ? RenewOpenStamp(*stamp_, &stampLength_, sync_) : RenewStampIn(inner_, stampName_, sync_);
  stampRenewed_ = code == platform::dos::kOk;
}

platform::DosCode JournalledFiles::EndJournal(const Plan* plan, bool renew) {
  if (!journal_ || state_ != JournalState::kHoldsOriginals) return platform::dos::kOk;
  // The commit, by a holder that may have lost its lock, would empty the
  // journal that the next holder needs to put its files back: the lock is
  // looked at first (everything, where it can be lost). Where it cannot be
  // lost, the journal is emptied through its own descriptor (which reaches
  // no other holder's file) and its name looked at once after that.
  if (const platform::DosCode own = BeforeWrite(); own != platform::dos::kOk) return own;
  if (renew) RenewStampNow();
  if (EmptyJournal() != platform::dos::kOk) return RemoveJournal(plan);
  const platform::DosCode code = AfterEmptied(plan);
  if (code == platform::dos::kOk && !JournalLost(state_)) MoveTo(JournalState::kEmpty);
  return code;
}

platform::DosCode JournalledFiles::RollBackNow(const std::vector<std::uint8_t>& image,
                                               const std::vector<Tracked*>& changed) {
  Journal journal;
  if (!DecodeJournal(image, &journal)) return platform::dos::kDiskWriteError;
  // The files are still open: roll back through their handles.
  for (std::size_t f = 0; f < journal.files.size(); ++f) {
    Tracked* t = nullptr;
    for (Tracked* candidate : changed) {
      if (candidate->name == journal.files[f].name) t = candidate;
    }
    if (t == nullptr || !t->inner) continue;
    for (const JournalEntry& entry : journal.entries) {
      if (entry.file != f) continue;
      const platform::DosCode code = platform::WriteWhole(*t->inner, entry.offset, entry.bytes.data(), entry.bytes.size());
      if (code != platform::dos::kOk) return code;
    }
    platform::DosCode code = t->inner->Truncate(journal.files[f].originalLength);
    if (code == platform::dos::kOk && sync_) code = t->inner->Sync();
    if (code != platform::dos::kOk) return code;
  }
  return platform::dos::kOk;
}

platform::DosCode JournalledFiles::PlanCycle(Plan* plan) {
  Journal journal;
  plan->pending.reserve(8);
  plan->changed.reserve(files_.size());
  journal.files.reserve(files_.size());
  journal.entries.reserve(8);
  for (const auto& t : files_) {
    if (t->writes.empty()) continue;
    std::uint64_t original = 0;
    platform::DosCode code = t->OriginalLength(&original);
    if (code != platform::dos::kOk) return code;
    const auto fileNumber = static_cast<std::uint8_t>(journal.files.size());
    journal.files.push_back(JournalFile{t->name, original});
    bool any = false;
    for (std::size_t i = 0; i < t->writes.size(); ++i) {
      const Tracked::Write& w = t->writes[i];
      if (w.offset < original) {
        const auto size = static_cast<std::size_t>(std::min(w.End(), original) - w.offset);
        std::vector<std::uint8_t> before;
        code = t->Original(w.offset, size, &before);
        if (code != platform::dos::kOk) return code;
        // Bytes that are already there need no write, unless an earlier
        // write of this change covers some of them: the file then holds
        // that write's bytes, which this one must put right.
        const bool overlapsEarlier =
            std::any_of(t->writes.begin(), t->writes.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const Tracked::Write& earlier) { return earlier.offset < w.End() && w.offset < earlier.End(); });
        if (w.End() <= original && before == w.bytes && !overlapsEarlier) continue;
        journal.entries.push_back(JournalEntry{fileNumber, w.offset, std::move(before)});
      }
      plan->pending.push_back(Pending{t.get(), i});
      any = true;
    }
    if (any) {
      plan->changed.push_back(t.get());
    } else {
      journal.files.pop_back();
    }
  }
  if (!plan->pending.empty()) plan->image = EncodeJournal(journal);
  return platform::dos::kOk;
}

platform::DosCode JournalledFiles::Apply(const Plan& plan) {
  for (const Pending& p : plan.pending) {
    const platform::DosCode own = BeforeWrite();
    if (own != platform::dos::kOk) return own;
    const Tracked::Write& w = p.file->writes[p.write];
    const platform::DosCode code = platform::WriteWhole(*p.file->inner, w.offset, w.bytes.data(), w.bytes.size());
    if (code != platform::dos::kOk) return code;
  }
  // The files reach the disk (with the sync setting) or at least their
  // server (a network client's write-back) before the commit: a failure
  // now is rolled back, and none can come after the change is made.
  for (Tracked* t : plan.changed) {
    const platform::DosCode code = sync_ ? t->inner->Sync() : t->inner->Commit();
    if (code != platform::dos::kOk) return code;
  }
  return platform::dos::kOk;
}

platform::DosCode JournalledFiles::CommitCycle(const Plan& plan) { return EndJournal(&plan, /*renew=*/true); }

platform::DosCode JournalledFiles::RollBackFailed(const Plan& plan, platform::DosCode failure) {
  // An I/O error or a full disk: back to the original bytes and lengths
  // now; when even that fails, the journal stays for the next holder. A
  // holder that lost its lock puts nothing back: the files are the new
  // holder's, which rolls this change back from the journal.
  platform::DosCode code = failure;
  if (BeforeWrite() != platform::dos::kOk) {
    code = platform::dos::kLockLost;
  } else if (RollBackNow(plan.image, plan.changed) == platform::dos::kOk) {
    (void)EndJournal(nullptr, /*renew=*/false);
  } else {
    MoveTo(JournalState::kMustStay);
  }
  EndCycle(/*madeWhole=*/false);
  return code;
}

void JournalledFiles::EndCycle(bool madeWhole) {
  for (const auto& t : files_) {
    if (madeWhole) {
      t->original = t->LogicalLength();
    } else {
      t->lengthKnown = false;
    }
    t->writes.clear();
    t->ForgetReads();
  }
}

platform::DosCode JournalledFiles::MakeWhole() {
  // A roll-back that failed leaves the files to the next holder's.
  if (state_ == JournalState::kMustStay) return platform::dos::kDiskWriteError;
  Plan plan;
  platform::DosCode code = PlanCycle(&plan);
  if (code != platform::dos::kOk) {
    // Nothing has been written: the change is dropped whole.
    for (const auto& t : files_) t->writes.clear();
    return code;
  }
  if (plan.pending.empty()) {
    EndCycle(/*madeWhole=*/true);
    return platform::dos::kOk;
  }
  code = WriteJournal(plan.image);
  if (code != platform::dos::kOk) {
    // A journal cut short is no journal: the files are not touched.
    if (journal_) (void)journal_->Truncate(0);
    for (const auto& t : files_) t->writes.clear();
    return code;
  }
  code = Apply(plan);
  if (code == platform::dos::kLockLost) return code;  // nothing more is written, nothing rolled back
  if (code != platform::dos::kOk) return RollBackFailed(plan, code);
  code = CommitCycle(plan);
  EndCycle(/*madeWhole=*/true);
  return code;
}

platform::DosCode JournalledFiles::FileClosed() {
  const bool allClosed = std::none_of(files_.begin(), files_.end(), [](const auto& t) { return t->open; });
  if (!allClosed) return platform::dos::kOk;
  const platform::DosCode code = MakeWhole();
  for (const auto& t : files_) {
    if (!t->inner) continue;
    const platform::DosCode closed = t->inner->Close();
    // After the commit the change stands: a close that fails now (a
    // network client's late report) is told as a warning, not as a change
    // not made.
    if (code == platform::dos::kOk && closed != platform::dos::kOk && closeWarning_ == platform::dos::kOk)
      closeWarning_ = closed;
    t->inner.reset();
    t->owner = nullptr;
  }
  files_.clear();
  return code;
}

bool JournalledFiles::Finish() {
  for (const auto& t : files_) {
    t->owner = nullptr;
    t->writes.clear();
    t->ForgetReads();
  }
  files_.clear();
  if (stamp_) {
    (void)stamp_->Close();
    stamp_.reset();
  }
  // Complete still (the change ended between its journal and its commit):
  // it stays for the next holder, which rolls back whatever was written.
  if (state_ == JournalState::kHoldsOriginals) MoveTo(JournalState::kMustStay);
  if (journal_) {
    (void)journal_->Close();
    journal_.reset();
  }
  if (state_ == JournalState::kEmpty) MoveTo(JournalState::kKept);
  return state_ != JournalState::kMustStay;
}

}  // namespace sharing

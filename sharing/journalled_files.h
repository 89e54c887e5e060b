// The files of one change of a shared file, with their journal.
//
// While a change runs, the keyed-file engine opens its files through this
// FileSystem. The files of the guarded file's directory are held back:
// their writes are kept in memory (reads see them), and nothing reaches
// the disk until the change is made whole, when the engine flushes a file
// (Commit) or closes the last one. The journal is the one the last change
// kept (empty), else made by the change. Then, in this order:
//   1. the journal gets, in one write, the original length of every file
//      and the original bytes of every range about to be overwritten
//      (a write that would put back the bytes already there, with no
//      earlier write of the change over any of them, is dropped);
//      with the sync setting it is synced, and so is its directory;
//   2. the writes go to the files, in the order the engine made them;
//      with the sync setting each file is synced;
//   3. a change that renews the change stamp (a stamp given) makes the
//      stamp's length one more (change_stamp.h), synced with the sync
//      setting: a power cut from here on leaves either the change rolled
//      back under a new stamp (a reload that finds nothing new) or the
//      change made under it, never a change hidden by the old stamp;
//   4. the journal is emptied through its descriptor (with the sync
//      setting, synced): that is the commit. The journal is kept, empty,
//      for the next change: a change makes and removes no file (only a
//      journal that cannot be emptied is removed instead, which commits as
//      well). An empty journal is no change in flight to anybody.
// A write that fails in step 2 (an I/O error, a full disk) is rolled back
// at once from the journal in memory, and the file is cut to its original
// length, so that a full disk never leaves a part of a record behind; the
// journal is emptied only when that roll-back succeeded. A program killed at any
// point leaves either no journal worth a roll-back (nothing changed) or a
// complete one. A change that ends without being made whole (the engine's
// fatal report ends the program) writes nothing at all.
//
// Original bytes come from what the engine read in the change (it reads a
// record before it overwrites it: the header at the open, a free record
// before its reuse, a page before its change), so the journal costs no
// extra reads on the common paths.
//
// Only the files the change covers open through it; every other name, and
// every other call (create, replace, remove), is refused with
// kAccessDenied: the change's file system is the change's alone.
//
// The change makes sure that it is still its own. Where the lock can be
// lost (a network or FUSE file system: a client that lost its server,
// whose lock the server gave to another after its timeout), before each
// write (the journal's, each file's) and before its commit: the lock still
// held (lockHeld: the descriptor sound, no conflicting lock, its name its
// own), the journal's handle sound and its name still naming that file.
// There each file the change opens also holds the fence lock on its own
// handle (File::HoldFenceLock): a server that released the client's locks
// and does not reopen locked handles refuses a write that was already past
// these checks when the link went.
// On a local file system the kernel keeps the lock while its descriptor
// lives and no descriptor goes stale. A change there holds the lock on the
// data file itself as well (Ownership::lockUnswappable), which no other
// lock file put in place of the held one can take from it: nothing is
// looked at before its writes, and the journal's name once at the commit,
// after the journal is emptied through its own descriptor. Without that
// lock (a file system that locks nothing), before each write (the
// journal's, each file's, and the emptying that is the commit) the lock's
// name is looked at (lockHeld: another lock file put in its place). A change that finds otherwise writes, empties and
// removes nothing more.
// Before the commit that means the change was not made: the holder that
// took the lock rolls back what it wrote, and a local change whose
// journal's name was taken from it while its lock stayed its own (nobody
// else would roll it back) puts the files back itself from the journal it
// keeps in memory; the engine is told kLockLost, inside a change an
// EngineFailure whose cause ("Lock lost, change stopped") the store tells
// the user. Once the journal is emptied the change is made: a lock found
// lost after that (kLostAfterCommit) is told as done (its stamp renewed
// just before the commit; where that renewal failed, Stamp tells kLockLost,
// a warning that the next change renews it).
//
// The files are committed (Commit: a network client writes them through
// to its server) before the commit, so that a close that fails after it
// reports a write-back of nothing: the change stands, and CloseWarning
// says what failed. A file's length is the one its open saw (the change
// holds the lock, so nobody else wrote since), not asked again.
//
// The journal's states, and what a program killed in each leaves. A
// state changes only through the table below (JournalTransitionAllowed);
// debug and sanitizer builds also check each state's invariant (the
// journal open or closed as the state says) at every transition.
//
//   state             the journal file               killed here   next
//   ----------------  -----------------------------  ------------  ----------------------------
//   kEmpty            open, no bytes (kept by the    nothing done  writes held back, made whole:
//                     last change, or made)                        -> kHoldsOriginals; the change
//                                                                  ends -> kKept; lost -> kLockLost
//   kHoldsOriginals   open, complete: the originals  rolled back   files written and committed
//                                                    by the next   (emptied) -> kEmpty, or removed
//                                                    holder        when it cannot be emptied ->
//                                                                  kRemoved; a failed write
//                                                                  rolled back now -> kEmpty, or
//                                                                  -> kMustStay; lost before the
//                                                                  commit -> kLockLost, after it
//                                                                  -> kLostAfterCommit
//   kRemoved          gone (could not be emptied)    nothing done  a later write makes a new
//                                                                  journal -> kEmpty; lost ->
//                                                                  kLockLost
//   kKept             closed, empty, for the next    nothing done  (final)
//                     change
//   kMustStay         complete, a roll-back failed   rolled back   (final) left for the next holder
//                                                    by the next
//                                                    holder
//   kLockLost         whatever it was: no longer     as above      (final) nothing more written or
//                     this change's to touch                       emptied; the change was not made
//   kLostAfterCommit  emptied by this change, then   committed     (final) the change stands
//                     no longer its own
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "platform/forwarding_file_system.h"

namespace sharing {

enum class JournalState {
  kEmpty,
  kHoldsOriginals,
  kRemoved,
  kKept,
  kMustStay,
  kLockLost,
  kLostAfterCommit,
};
inline constexpr int kJournalStateCount = 7;

// Whether the table lets a change's journal go from `from` to `to` (a
// state never "goes" to itself).
bool JournalTransitionAllowed(JournalState from, JournalState to);
// "kEmpty", "kHoldsOriginals", ...: for messages and tests.
const char* JournalStateName(JournalState state);
// Whether the change found its lock or journal another's and stopped
// (kLockLost: not made; kLostAfterCommit: made).
inline bool JournalLost(JournalState state) {
  return state == JournalState::kLockLost || state == JournalState::kLostAfterCommit;
}

// How a change makes sure that it is still its own.
struct Ownership {
  // Whether the change's lock is still held (kOk) or lost; empty: not asked.
  std::function<platform::DosCode()> lockHeld;
  // Whether the lock lies where it can be lost (a network or FUSE file
  // system): then every check is made before every write.
  bool lockMayBeLost = true;
  // Whether the change also holds the lock on the data file itself, on a
  // file system that cannot lose it: then nobody can come in under the
  // change by another lock file, and the lock's name is not looked at
  // before each write.
  bool lockUnswappable = false;
};

// The stamp a change renews with its commit.
struct StampToRenew {
  std::string name;                      // empty: none
  std::unique_ptr<platform::File> open;  // the stamp open for writing (null: renewed by its name)
  std::uint64_t length = 0;              // its length as it was opened
};

class JournalledFiles : public platform::ForwardingFileSystem {
 public:
  // `guarded` names the guarded file; `covered` the full names of the files
  // the change may change (in the guarded file's directory). `journal` is
  // the journal file, open and empty. `stamp` is the stamp that each commit
  // renews, just before it (none: no name).
  JournalledFiles(platform::FileSystem& inner, const std::string& guarded, std::vector<std::string> covered,
                  std::unique_ptr<platform::File> journal, bool sync, StampToRenew stamp,
                  Ownership ownership = {});
  ~JournalledFiles() override;
  JournalledFiles(const JournalledFiles&) = delete;
  JournalledFiles& operator=(const JournalledFiles&) = delete;

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override;
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override;
  // The directory side of the seam passes to the file system underneath
  // (ForwardingFileSystem).

  // Ends the change: writes still held back are dropped, and the journal is
  // closed, kept empty for the next change. Returns false when it had to
  // stay complete (a failed roll-back) for the next holder.
  bool Finish();

  JournalState State() const { return state_; }
  // Whether the stamp has been renewed with the last commit of the change.
  bool StampRenewed() const { return stampRenewed_; }
  // The code of a file's close that failed after the change was committed
  // (kOk when none did): the change stands.
  platform::DosCode CloseWarning() const { return closeWarning_; }

  // For the held-back files.
  struct Tracked;
  platform::DosCode MakeWhole();
  platform::DosCode FileClosed();

 private:
  // What a cycle of held-back writes is to write, and the journal of what
  // it overwrites.
  struct Pending {
    Tracked* file;
    std::size_t write;  // in file->writes
  };
  struct Plan {
    std::vector<Pending> pending;
    std::vector<Tracked*> changed;
    std::vector<std::uint8_t> image;  // the journal, encoded
  };

  bool Covers(const std::string& path) const;
  // The one way the state changes: checked against the table (a refused
  // transition is a fault of this class: reported and stopped in checked
  // builds, ignored otherwise), and the new state's invariant checked.
  void MoveTo(JournalState next);
  void CheckInvariant() const;

  // The steps of MakeWhole, in their order: plan the cycle, write the
  // journal, apply the writes to the files, commit; or roll back at once
  // when an apply failed.
  platform::DosCode PlanCycle(Plan* plan);
  platform::DosCode WriteJournal(const std::vector<std::uint8_t>& image);
  platform::DosCode Apply(const Plan& plan);
  platform::DosCode CommitCycle(const Plan& plan);
  platform::DosCode RollBackFailed(const Plan& plan, platform::DosCode failure);
  // Writes held back and reads remembered are forgotten; with `madeWhole`
  // the files' lengths become those the cycle gave them.
  void EndCycle(bool madeWhole);

  platform::DosCode RollBackNow(const std::vector<std::uint8_t>& image, const std::vector<Tracked*>& changed);
  // Empties the journal through its descriptor (synced with the sync
  // setting): the commit.
  platform::DosCode EmptyJournal();
  // Just after the journal was emptied: where the lock cannot be lost, the
  // one look at its name; kOk when the change stands (the lock lost after
  // the commit only noted), kLockLost when it was put back.
  platform::DosCode AfterEmptied(const Plan* plan);
  // After the files were written or rolled back: the stamp renewed (with
  // `renew`) and the journal emptied; kept for the next cycle.
  platform::DosCode EndJournal(const Plan* plan, bool renew);
  // A journal that cannot be emptied is removed instead.
  platform::DosCode RemoveJournal(const Plan* plan);
  void RenewStampNow();
  // Every check: the lock still held, the journal's descriptor and name
  // still the journal this change made. Changes nothing.
  bool StillOwnsAll();
  // Whether the lock is still held (lockHeld asked; true when not given).
  bool LockOurs() const;
  // kOk while StillOwnsAll; else kLockLost, and the change is given up
  // (kLockLost).
  platform::DosCode StillOwn();
  // Before a write: StillOwn where the lock can be lost, else the lock's
  // name alone.
  platform::DosCode BeforeWrite();
  // Whether the journal's name still names the journal this change holds;
  // notes that it was looked at.
  bool JournalNameOurs();
  // Not this change's any more (`lost`: kLockLost or kLostAfterCommit):
  // whatever it holds back is dropped, and the journal is left to the
  // holder that took the lock.
  void GiveUp(JournalState lost);
  // A local change whose journal's name was taken while its lock stayed its
  // own: the files put back from the journal in memory.
  void PutBackAfterLoss(const Plan* plan);

  std::vector<std::string> covered_;
  std::string journalName_;
  std::unique_ptr<platform::File> journal_;  // open in kEmpty and kHoldsOriginals
  bool sync_;
  std::string stampName_;  // renewed with each commit (empty: not)
  std::unique_ptr<platform::File> stamp_;  // open for writing, or null: by its name
  std::uint64_t stampLength_ = 0;
  JournalState state_ = JournalState::kEmpty;
  bool directorySynced_ = false;  // the journal's name has reached the disk
  bool stampRenewed_ = false;
  std::function<platform::DosCode()> lockHeld_;
  bool lockMayBeLost_;
  bool lockUnswappable_;
  bool nameLooked_ = false;         // its name looked at since the journal last changed
  platform::FileIdentity journalId_;
  bool journalIdKnown_ = false;
  platform::DosCode closeWarning_ = platform::dos::kOk;
  std::vector<std::shared_ptr<Tracked>> files_;
};

}  // namespace sharing

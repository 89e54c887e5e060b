// The files of one change of a shared file, with their journal.
//
// While a change runs, the keyed-file engine opens its files through this
// FileSystem. The files of the guarded file's directory are held back:
// their writes are kept in memory (reads see them), and nothing reaches
// the disk until the change is made whole, when the engine flushes a file
// (Commit) or closes the last one. Then, in this order:
//   1. the journal gets, in one write, the original length of every file
//      and the original bytes of every range about to be overwritten
//      (a write that would put back the bytes already there, with no
//      earlier write of the change over any of them, is dropped);
//      with the sync setting it is synced, and so is its directory;
//   2. the writes go to the files, in the order the engine made them;
//      with the sync setting each file is synced;
//   3. the journal is removed (the close of the last file) or emptied (a
//      flush in the middle of a change): that is the commit. A change that
//      renews the change stamp (a stamp name given) has its journal emptied
//      at the close of the last file instead (with the sync setting,
//      synced: the commit) and, once the files are closed, renamed over the
//      stamp: the journal's name goes and the stamp gets a new inode (made
//      while the old stamp still existed) in one call, with no other file
//      made for it. When
//      the rename fails, the empty journal is removed and the caller
//      replaces the stamp the usual way; an empty journal left by a killed
//      program rolls nothing back.
// A write that fails in step 2 (an I/O error, a full disk) is rolled back
// at once from the journal in memory, and the file is cut to its original
// length, so that a full disk never leaves a part of a record behind; the
// journal goes only when that roll-back succeeded. A program killed at any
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
// On a local file system the kernel keeps the lock while its descriptor
// lives and no descriptor goes stale: before each write (the journal's,
// each file's, and the emptying that is the commit), the lock's name is
// looked at (lockHeld: another lock file put in its place), and the
// journal's name once at the commit, after the journal is emptied through
// its own descriptor and before its name is renamed or removed. A change
// that finds otherwise writes, empties, renames and removes nothing more.
// Before the commit that means the change was not made: the holder that
// took the lock rolls back what it wrote, and a local change whose
// journal's name was taken from it while its lock stayed its own (nobody
// else would roll it back) puts the files back itself from the journal it
// keeps in memory; the engine is told kLockLost, inside a change an
// EngineFailure whose cause ("Lock lost, change stopped") the store tells
// the user. Once the journal is emptied the change is made: a lock found
// lost after that (kLostAfterCommit) leaves the stamp to the next holder,
// and the change is told as done, with a warning (Stamp: kLockLost).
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
//   kEmpty            made (or emptied), no bytes    nothing done  writes held back, made whole:
//                                                    (the next     -> kHoldsOriginals
//                                                    holder renews last close, nothing written:
//                                                    the stamp)    -> kEmptiedForStamp | kRemoved
//                                                                  lost -> kLockLost, or, after
//                                                                  an earlier commit of this
//                                                                  change, -> kLostAfterCommit
//   kHoldsOriginals   complete, the originals        rolled back   files written: flush -> kEmpty,
//                                                    by the next   last close -> kEmptiedForStamp
//                                                    holder        | kRemoved; a failed write
//                                                                   rolled back now -> kEmpty |
//                                                                   kRemoved, or -> kMustStay;
//                                                                   lost before the commit ->
//                                                                   kLockLost, after it ->
//                                                                   kLostAfterCommit
//   kEmptiedForStamp  empty, closed, to go over the  committed;    files closed: renamed over the
//                     stamp                          the next      stamp -> kIntoStamp, or removed
//                                                    holder renews -> kRemoved; lost ->
//                                                    the stamp     kLostAfterCommit
//   kIntoStamp        gone: it is the new stamp      -             a later write makes a new
//   kRemoved          gone                           -             journal -> kEmpty; lost ->
//                                                                  kLockLost
//   kMustStay         complete, a roll-back failed   rolled back   (final) left for the next holder
//                                                    by the next
//                                                    holder
//   kLockLost         whatever it was: no longer     as above      (final) nothing more written,
//                     this change's to touch                       emptied, renamed or removed;
//                                                                  the change was not made
//   kLostAfterCommit  emptied by this change, then   committed     (final) the change stands; only
//                     no longer its own                            the stamp is left to the next
//                                                                  holder
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"

namespace sharing {

enum class JournalState {
  kEmpty,
  kHoldsOriginals,
  kEmptiedForStamp,
  kIntoStamp,
  kRemoved,
  kMustStay,
  kLockLost,
  kLostAfterCommit,
};
inline constexpr int kJournalStateCount = 8;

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
  // The stamp's modification time as the change found it under its lock
  // (unknown: looked at again before the rename). Only where the lock
  // cannot be lost is it still the stamp's time at the commit.
  platform::FileTime stampTime;
};

class JournalledFiles : public platform::FileSystem {
 public:
  // `guarded` names the guarded file; `covered` the full names of the files
  // the change may change (in the guarded file's directory). `journal` is
  // the journal file, already created empty and open. `stampName`, when
  // not empty, is the stamp that the commit renews (the emptied journal is
  // renamed over it once the files are closed).
  JournalledFiles(platform::FileSystem& inner, const std::string& guarded, std::vector<std::string> covered,
                  std::unique_ptr<platform::File> journal, bool sync, std::string stampName,
                  Ownership ownership = {});
  ~JournalledFiles() override;
  JournalledFiles(const JournalledFiles&) = delete;
  JournalledFiles& operator=(const JournalledFiles&) = delete;

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override;
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override;
  // The directory side of the seam passes to the file system underneath.
  platform::DosCode MakeDirectory(const std::string& path) override { return inner_.MakeDirectory(path); }
  platform::DosCode OpenLock(const std::string& path, std::unique_ptr<platform::HeldLockFile>* held) override {
    return inner_.OpenLock(path, held);
  }
  platform::DosCode RenewStampFile(const std::string& path) override { return inner_.RenewStampFile(path); }
  platform::DosCode StatStamp(const std::string& path, platform::StampIdentity* identity) override {
    return inner_.StatStamp(path, identity);
  }
  platform::FileSystemTraits TraitsOfDirectoryOf(const std::string& path) override {
    return inner_.TraitsOfDirectoryOf(path);
  }

  // Ends the change: writes still held back are dropped, and the journal is
  // removed unless a failed roll-back needs it. Returns false when the
  // journal had to stay.
  bool Finish();

  JournalState State() const { return state_; }
  // Whether the stamp has been renewed since the last write of the change.
  bool StampRenewed() const { return stampRenewed_; }
  // The code of a file's close that failed after the change was committed
  // (kOk when none did): the change stands.
  platform::DosCode CloseWarning() const { return closeWarning_; }

  // For the held-back files.
  struct Tracked;
  platform::DosCode MakeWhole(bool lastClose);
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
  platform::DosCode CommitCycle(bool lastClose, const Plan* plan);
  platform::DosCode RollBackFailed(const Plan& plan, bool lastClose, platform::DosCode failure);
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
  // After the files were written (or nothing was), or rolled back.
  platform::DosCode EndJournal(bool lastClose, bool intoStamp, const Plan* plan);
  platform::DosCode RemoveJournal(const Plan* plan);
  void RenameEmptyJournalOverStamp();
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
  // Whether the journal's name still names the journal this change made;
  // notes its modification time and that it was looked at.
  bool JournalNameOurs();
  // Not this change's any more (`lost`: kLockLost or kLostAfterCommit):
  // whatever it holds back is dropped, and the journal is left to the
  // holder that took the lock.
  void GiveUp(JournalState lost);
  // A local change whose journal's name was taken while its lock stayed its
  // own: the files put back from the journal in memory.
  void PutBackAfterLoss(const Plan* plan);

  platform::FileSystem& inner_;
  std::vector<std::string> covered_;
  std::string journalName_;
  std::unique_ptr<platform::File> journal_;  // open in kEmpty and kHoldsOriginals
  bool sync_;
  std::string stampName_;  // renewed with the commit (empty: not)
  JournalState state_ = JournalState::kEmpty;
  bool directorySynced_ = false;  // the journal's name has reached the disk
  bool stampRenewed_ = false;
  std::function<platform::DosCode()> lockHeld_;
  bool lockMayBeLost_;
  platform::FileTime stampTime_;    // the stamp's, as the change found it
  platform::FileTime journalTime_;  // the journal's, at the last look at its name
  bool nameLooked_ = false;         // its name looked at since the journal last changed
  platform::FileIdentity journalId_;
  bool journalIdKnown_ = false;
  platform::DosCode closeWarning_ = platform::dos::kOk;
  std::vector<std::shared_ptr<Tracked>> files_;
};

}  // namespace sharing

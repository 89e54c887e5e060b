// The files of one change of a shared file, with their journal.
//
// While a change runs, the keyed-file engine opens its files through this
// FileSystem. The files of the guarded file's directory are held back:
// their writes are kept in memory (reads see them), and nothing reaches
// the disk until the change is made whole, when the engine flushes a file
// (Commit) or closes the last one. Then, in this order:
//   1. the journal gets, in one write, the original length of every file
//      and the original bytes of every range about to be overwritten
//      (writes that would put back the bytes already there are dropped);
//      with the sync setting it is synced, and so is its directory;
//   2. the writes go to the files, in the order the engine made them;
//      with the sync setting each file is synced;
//   3. the journal is removed (the close of the last file) or emptied (a
//      flush in the middle of a change): that is the commit. A change that
//      renews the change stamp (RenewStampAtCommit) has its journal emptied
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
// Every other file (the error report, a file elsewhere) passes straight
// through to the file system underneath.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace sharing {

class JournalledFiles : public platform::FileSystem {
 public:
  // `guarded` names the guarded file; its directory's files are held back.
  // `journal` is the journal file, already created empty and open.
  JournalledFiles(platform::FileSystem& inner, const std::string& guarded,
                  std::unique_ptr<platform::File> journal, bool sync);
  ~JournalledFiles() override;
  JournalledFiles(const JournalledFiles&) = delete;
  JournalledFiles& operator=(const JournalledFiles&) = delete;

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override;
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override;
  platform::DosCode Replace(const std::string& from, const std::string& to) override;
  platform::DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) override {
    return inner_.ReplaceRefusingLink(from, to);
  }
  bool IsSymbolicLink(const std::string& path) override { return inner_.IsSymbolicLink(path); }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    return inner_.RenameOver(from, to);
  }
  platform::DosCode Remove(const std::string& path) override;
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override;
  platform::DosCode SyncDirectoryOf(const std::string& path) override;

  // Ends the change: writes still held back are dropped, and the journal is
  // removed unless a failed roll-back needs it. Returns false when the
  // journal had to stay.
  bool Finish();

  // The last close of this change renews the stamp `stampName` with the
  // commit, as above.
  void RenewStampAtCommit(const std::string& stampName) { stampName_ = stampName; }
  // Whether the commit has renewed the stamp.
  bool StampRenewed() const { return stampRenewed_; }

  // For the held-back files.
  struct Tracked;
  platform::DosCode MakeWhole(bool lastClose);
  platform::DosCode FileClosed();

 private:
  platform::DosCode WriteJournal(const std::vector<std::uint8_t>& image);
  platform::DosCode RollBackNow(const std::vector<std::uint8_t>& image);
  platform::DosCode EndJournal(bool remove, bool intoStamp = false);
  bool EmptyJournalForStamp();
  void RenameEmptyJournalOverStamp();

  platform::FileSystem& inner_;
  std::string directory_;
  std::string journalName_;
  std::unique_ptr<platform::File> journal_;
  bool sync_;
  bool journalWritten_ = false;   // the journal on disk is complete
  bool journalMustStay_ = false;  // a roll-back failed: the next holder's
  bool directorySynced_ = false;
  bool journalHasBytes_ = false;  // something was written into the journal
  std::string stampName_;         // renewed with the commit (empty: not)
  bool stampRenewed_ = false;
  bool stampRenamePending_ = false;  // emptied, to go over the stamp
  std::vector<std::shared_ptr<Tracked>> files_;
};

}  // namespace sharing

// The rollback journal of a change of a shared file: a file beside the
// guarded file (same directory and base name, extension ".JNL") that holds
// what the change is about to overwrite, so that whoever next takes the
// lock can put the files back as they were when the change did not finish.
//
// Layout (little-endian):
//   OFFSET SIZE FIELD
//   0      8    Magic        "DHJRNL01"
//   8      4    BodyLength   bytes after the header
//   12     4    Checksum     FNV-1a (32 bits) of bytes 16 .. end
//   16     4    FileCount    files of the change, 1..255
//   20     4    EntryCount   saved byte ranges
//   24     ..   for each file:  1 byte name length, the name (the last
//                component, in the journal's directory), 8 bytes original
//                length
//                for each entry: 1 byte file number (0-based), 8 bytes
//                offset, 4 bytes length, the original bytes
// A journal is complete when its magic, length and checksum hold; it is
// written in one piece before the first byte of any file is changed, so an
// incomplete journal (empty, cut short, a torn write) means that nothing was
// changed yet. Rolling back writes every saved range back and cuts each file
// to its original length; it can be repeated, so a holder killed while
// rolling back leaves a journal that the next one rolls back again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/side_file_name.h"

namespace sharing {

inline constexpr std::size_t kJournalHeaderSize = 24;

// ".../Message.dat" -> ".../Message.JNL".
std::string JournalFileName(const std::string& guarded);

using platform::DirectoryPartOf;
using platform::LastComponentOf;

struct JournalFile {
  std::string name;  // last component
  std::uint64_t originalLength = 0;
};

struct JournalEntry {
  std::uint8_t file = 0;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

struct Journal {
  std::vector<JournalFile> files;
  std::vector<JournalEntry> entries;
};

// The journal as it is written: header and body in one buffer.
std::vector<std::uint8_t> EncodeJournal(const Journal& journal);
// True (and `*journal` filled) when `bytes` hold a complete journal.
bool DecodeJournal(const std::vector<std::uint8_t>& bytes, Journal* journal);

// Puts the files of `journal` (in `directory`, which ends with its
// separator or is empty) back as they were: every saved range written back,
// every file cut to its original length; with `sync`, each file reaches the
// disk before the journal may go. kOk, or the code of the first failure,
// with its cause in `*cause` when given. Every file is opened as the file
// system opens files for writing: never through a symbolic link, and only
// a regular file of one link (a second name of a file elsewhere is never
// written into); a file of the journal that is not there is skipped.
platform::DosCode RollBack(platform::FileSystem& fs, const std::string& directory, const Journal& journal,
                           bool sync, std::string* cause = nullptr);

// Why a complete journal can never be rolled back whatever the files are (a
// saved range or a length past what a file can hold), or "".
std::string UnusableJournalBecause(const Journal& journal);

// The largest journal that is read: a change saves at most a few pages.
inline constexpr std::uint64_t kMaxJournalBytes = 64ULL << 20;

// What the holder of the lock found beside the guarded file.
enum class LeftoverJournal {
  kNone,         // no journal
  kRemoved,      // an incomplete one (nothing had been changed): removed
  kRolledBack,   // a complete one: the files rolled back, the journal removed
};
struct RecoveryResult {
  LeftoverJournal found = LeftoverJournal::kNone;
  platform::DosCode code = platform::dos::kOk;  // a failure: the journal stays
  std::string failedFile;                       // the journal that could not be dealt with
  std::string cause;                            // why, in words ("... is a FIFO, not a regular file")
};

// What a journal beside `guarded` is, looked at without changing anything
// (for the checker): none (or the empty one kept between changes, also one
// this account may not read: its length is known without reading it),
// incomplete (a change that wrote nothing yet),
// complete and one that can be rolled back, or one that cannot (`*cause`
// says why: it cannot be read, or a file it names may not be written).
enum class JournalCondition { kNone, kIncomplete, kRollable, kDamaged };
JournalCondition ExamineJournal(platform::FileSystem& fs, const std::string& guarded, std::string* cause);

// True when a journal with bytes in it lies beside `guarded` under the
// exact name a change gives it: a change in flight, or one that did not
// finish (what a reader under a shared lock checks before it reads). The
// empty journal that changes keep is none.
bool JournalExists(platform::FileSystem& fs, const std::string& guarded);

// Finds the journal beside `guarded` and deals with it as above (an empty
// one, readable here or not, is removed like an incomplete one: the caller
// makes its own). The
// caller holds the lock exclusively.
RecoveryResult RecoverLeftover(platform::FileSystem& fs, const std::string& guarded, bool sync);

// The name a journal that can never be rolled back is put aside under,
// beside it: "Message.JNL.damaged", or "Message.JNL.damaged.1" and on
// where that is taken (`attempt` 0, 1, ...).
std::string AsideJournalName(const std::string& journal, int attempt);
inline constexpr int kAsideAttempts = 100;

// Puts the journal beside `guarded` aside, kept for the administrator
// under the first AsideJournalName that is free (never over another
// file), so that the files can be checked and changed again. The caller
// holds the lock exclusively. kOk with `*aside` the name it now has, or
// the code of the failure (the journal then stays where it was).
platform::DosCode PutJournalAside(const std::string& guarded, std::string* aside);

// Reads a whole (small) file, opened for reading only; false when it cannot
// be opened or read or is larger than kMaxJournalBytes (`*cause` says which
// when given).
bool ReadWholeFile(platform::FileSystem& fs, const std::string& path, std::vector<std::uint8_t>* bytes,
                   std::string* cause = nullptr);

}  // namespace sharing

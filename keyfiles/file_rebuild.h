// Rebuilding a damaged data file's header and free chain, and an index
// from scratch, for the check-and-repair tool. The engine does not know the
// layout of a record: the caller says which records are in use and which
// key each one has.
//
// Both rebuilds write a complete new file beside the old one (made new,
// never through a name that was there) and put it in the old one's place in
// one step (FileSystem::Replace, a rename through the held directory that
// follows no symbolic link), so that a reader or a killed repair sees the
// old file or the new one, never a part of either. The caller holds the
// directory (beneath.h) for the time of the rebuild.
// A record in use is copied byte for byte; nothing but the header and the
// links of free records is ever written anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/index_file.h"

namespace keyfiles {

// The largest data file that is read whole for a rebuild.
inline constexpr std::uint64_t kMaxRebuildBytes = 256ULL * 1024 * 1024;

// A data file's records as stored, read whatever its header says.
struct StoredRecords {
  std::uint16_t RecLen = 0;
  std::int32_t Count = 0;         // whole records, the header record included
  std::uint64_t TailBytes = 0;    // bytes after the last whole record
  std::vector<std::uint8_t> Bytes;  // Count * RecLen
  const std::uint8_t* Record(DataRef ref) const { return Bytes.data() + static_cast<std::size_t>(ref) * RecLen; }
  // The first 4 bytes of a record: 0 in a record in use of the system's
  // files, the next link (-1 or a record number) in a free one.
  std::int32_t Status(DataRef ref) const;
};

// The records the free chain reaches from the header, followed as far as
// it goes (a link out of the file, a loop or a status of 0 ends it): one
// entry per record, record 0 never.
std::vector<bool> FreeChainReached(const StoredRecords& records);

// Reads every whole record of `path` with record length `recLen`. False,
// with the reason in `problem`, when the file cannot be opened or read or is
// larger than kMaxRebuildBytes; where the file system failed (an open, a
// size or a read), its code goes to `readFailure` when given.
bool ReadStoredRecords(const std::string& path, std::uint16_t recLen, StoredRecords* records, std::string* problem,
                       platform::DosCode* readFailure = nullptr);
// The same through `fs` in place of the machine's (as for every
// call of this file that takes one).
bool ReadStoredRecords(platform::FileSystem& fs, const std::string& path, std::uint16_t recLen, StoredRecords* records,
                       std::string* problem, platform::DosCode* readFailure = nullptr);

// Writes the data file anew into `tempPath`: a header with RecSize
// records.RecLen and RootRef 0, records 1..Count-1 where inUse[ref] byte for
// byte, every other record chained into the free chain in ascending order
// (its first 4 bytes become the link, the rest is kept), no partial record
// at the end. Then commits it and puts it in the place of `path`. On a
// failure `path` is as it was, the temporary file is removed and `problem`
// says what failed. `inUse` has records.Count entries (entry 0 unused).
// With `sync` the new file reaches the disk before it is put in place,
// and the directory after (a power cut leaves the old file or the new).
// With `keep` the new file is given that owner, group and bits before it
// is put in place (those of the file it replaces: the members who used it
// keep their access); where it cannot be, nothing is replaced.
bool RewriteDataFile(const std::string& path, const std::string& tempPath, const StoredRecords& records,
                     const std::vector<bool>& inUse, std::string* problem, bool sync,
                     const platform::FileOwner* keep = nullptr);
bool RewriteDataFile(platform::FileSystem& fs, const std::string& path, const std::string& tempPath,
                     const StoredRecords& records, const std::vector<bool>& inUse, std::string* problem,
                     bool sync, const platform::FileOwner* keep = nullptr);

struct IndexEntry {
  std::string Key;
  DataRef Ref = 0;
};

// Builds a new index (key length `keyLen`, duplicates `dups`) holding
// `entries` in `tempPath` through the engine, then puts it in the place of
// `indexPath`. Without duplicates an entry whose key is already there is
// left out and its record number appended to `refused`. False, with
// `problem`, when the new file cannot be made or put in place (the old index
// then stays). A write error inside the engine ends the program with the
// engine's error report, as everywhere; the old index then stays too.
// `sync` and `keep` as for RewriteDataFile.
bool RewriteIndex(const std::string& indexPath, const std::string& tempPath, std::uint8_t keyLen, std::uint8_t dups,
                  const std::vector<IndexEntry>& entries, std::vector<DataRef>* refused, std::string* problem,
                  bool sync, const platform::FileOwner* keep = nullptr);
bool RewriteIndex(platform::FileSystem& fs, const std::string& indexPath, const std::string& tempPath,
                  std::uint8_t keyLen, std::uint8_t dups, const std::vector<IndexEntry>& entries,
                  std::vector<DataRef>* refused, std::string* problem, bool sync,
                  const platform::FileOwner* keep = nullptr);

// The owner, group and bits of the file `path` (kInvalidFunction on a file
// system without owners).
platform::DosCode OwnerOfFile(const std::string& path, platform::FileOwner* owner);

}  // namespace keyfiles

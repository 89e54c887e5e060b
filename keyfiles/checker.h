// Checks every invariant of a data file's free chain and of an index
// file's tree, for tests (also other layers' concurrency tests) and tools.
// The checks read the files directly and never raise the fatal error
// report; a damaged file is described in `problem`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keyfiles/index_file.h"

namespace keyfiles {

// A closed data file: size a whole number of records, RecSize as given,
// free chain within the file, without a loop, as long as FreeCount.
// Where the file could not be opened or read (the file system's failure,
// not a finding on its bytes), its code goes to `readFailure` when given,
// kOk otherwise.
bool CheckDataFile(const std::string& path, int recLen, std::string* problem,
                   platform::DosCode* readFailure = nullptr);
// The same through `fs` in place of the machine's (as for every
// check of a closed file below that takes one). Every file of a check is
// opened for reading only.
bool CheckDataFile(platform::FileSystem& fs, const std::string& path, int recLen, std::string* problem,
                   platform::DosCode* readFailure = nullptr);

// A closed index file: everything CheckDataFile checks, plus: keys in
// order (no equal entries; with dups ordered by DataRef), every page but
// the root 11..22 items, the root 1..22, all leaves at one depth, leaf
// references 0 and inner references nonzero, every page reachable once,
// and every record either a page of the tree or on the free chain.
bool CheckIndex(const std::string& indexPath, int keyLen, bool dups, std::string* problem);
bool CheckIndex(platform::FileSystem& fs, const std::string& indexPath, int keyLen, bool dups, std::string* problem);

// A closed data file and its closed index together: everything
// CheckDataFile checks on the data file and CheckIndex on the index, then
// the keys against the records: every record of the data file that is not
// on its free chain (a record in use) has exactly one key pointing at it,
// and no key points at a free record, at the header or past the end of the
// data file. `problem` names the file ("data file: ...", "index: ...") or
// lists the records that break the cross-check, in plain words.
bool CheckDataAndIndex(const std::string& dataPath, int recLen, const std::string& indexPath, int keyLen,
                       bool dups, std::string* problem);
bool CheckDataAndIndex(platform::FileSystem& fs, const std::string& dataPath, int recLen, const std::string& indexPath,
                       int keyLen, bool dups, std::string* problem);

// What CheckDataAndIndex found, for callers that weigh the findings (a
// tool that knows which records may lack a key). The cross-check lists are
// filled only when both files passed their own checks.
struct PairCheck {
  std::string DataProblem;   // what CheckDataFile would say, empty when it passed
  std::string IndexProblem;  // what CheckIndex would say, empty when it passed
  std::int32_t InUse = 0;    // records of the data file not on its free chain
  std::vector<DataRef> Keyless;      // records in use without a key
  std::vector<DataRef> KeysToFree;   // free records that a key points at
  std::vector<DataRef> ManyKeys;     // records in use with more than one key
  std::vector<DataRef> KeysOutside;  // keys pointing at the header or past the end
  // Records in use whose key differs from the one their fields give (only
  // with a KeyOfRecord): a changed byte in a message's date or time.
  std::vector<DataRef> MismatchedKeys;
  // Only with a KeyOfRecord, for a caller that weighs them (neither is in
  // Clean or Text): the records in use whose status (their first 4 bytes)
  // is not 0, no record of the system's files; and those of Keyless, of
  // status 0, whose key (as their fields give it) a record in use of
  // status 0 with a key has too.
  std::vector<DataRef> NotRecords;
  std::vector<DataRef> KeylessKeyTaken;
  // The data file's size where it is larger than a rebuild reads
  // (kMaxRebuildBytes): its records were not walked for the two above.
  std::uint64_t UnwalkedBytes = 0;
  // Not kOk where a file could not be opened or read: the file system's
  // code; the problem texts then tell what was not read, not damage.
  platform::DosCode ReadFailure = platform::dos::kOk;
  bool Clean() const;
  // The findings in plain words (the problem CheckDataAndIndex reports).
  std::string Text() const;
};
// The key a record's fields give (a message's date and time, a user's
// name); the checker compares it with the key that names the record.
using KeyOfRecord = std::function<std::string(const std::uint8_t* record)>;
PairCheck CheckDataAndIndexDetail(const std::string& dataPath, int recLen, const std::string& indexPath, int keyLen,
                                  bool dups, const KeyOfRecord& keyOf = {});
PairCheck CheckDataAndIndexDetail(platform::FileSystem& fs, const std::string& dataPath, int recLen,
                                  const std::string& indexPath, int keyLen, bool dups, const KeyOfRecord& keyOf = {});

// Every entry of a closed index whose tree passes CheckIndex, in key order;
// false (with the problem) when it does not.
struct IndexEntryFound {
  DataRef Ref = 0;
  std::string Key;
};
bool ReadIndexEntries(const std::string& indexPath, int keyLen, bool dups, std::vector<IndexEntryFound>* entries,
                      std::string* problem);
bool ReadIndexEntries(platform::FileSystem& fs, const std::string& indexPath, int keyLen, bool dups,
                      std::vector<IndexEntryFound>* entries, std::string* problem);

// The same checks on an open index, seeing its changed pages in the page
// stack and its header in the handle. Does not change the page stack.
bool CheckOpenIndex(IndexFile& index, std::string* problem);
// The free chain of an open data file against its handle.
bool CheckOpenDataFile(DataFile& file, std::string* problem);
// CheckDataAndIndex on an open data file and its open index.
bool CheckOpenDataAndIndex(DataFile& data, IndexFile& index, std::string* problem);

}  // namespace keyfiles

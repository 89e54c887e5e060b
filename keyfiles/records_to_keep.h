// Which records of a damaged data file a rebuild keeps (RewriteDataFile's
// `inUse`), judged from the stored records, the free chain and the index
// beside it where that is sound. A record in use of the system's files has
// status 0 (its first 4 bytes); a free one holds a link there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/file_rebuild.h"

namespace keyfiles {

// The records of status 0 (one entry per record, entry 0 false), and
// their number in `*count` when given: a file without an index (a
// station) keeps these.
std::vector<bool> StatusZeroRecords(const StoredRecords& records, std::int32_t* count = nullptr);

// A record's status 0 alone does not make it a record in use: one changed
// byte in a free record's link (a small record number) gives 0 too, and
// the bytes of a free record are a deleted record's or a copy of another's.
// So a record of status 0 is in use unless the free chain reaches it from
// the header and the index, sound, gives it no key (a delete removes the
// key and frees the record in one change): a deleted record whose link
// was damaged, which stays free. A record with a key in the sound index is
// in use even where the chain reaches it (a header not written after the
// record's reuse), and where its status is damaged (neither 0 nor a link a
// delete writes) it is mended. Where the index is missing or damaged
// nothing tells a damaged link from a reused record: status 0 keeps the
// record. Zero-filled records at the end (never written, or filled by a
// cut write) after the last keyed one are free space. With
// `sameKeyAllowed` (a list whose repeated key keeps its record without a
// key) a record without a key whose key a keyed record has is in use.
struct RecordsToKeep {
  std::vector<bool> InUse;
  std::vector<DataRef> FreedByChain;  // status 0, reached by the free chain, no key
  std::vector<DataRef> Mended;        // keyed by the sound index, status damaged (to be set 0)
  std::vector<DataRef> BlankTail;     // zero-filled records after the last keyed one
  std::int32_t Rekeyed = 0;           // keys that did not match their records
};
// Sets the status of each of `refs` to 0 (RecordsToKeep::Mended), before
// the rewrite.
void MendStatus(StoredRecords* records, const std::vector<DataRef>& refs);

RecordsToKeep JudgeRecordsToKeep(platform::FileSystem& fs, const StoredRecords& records, const std::string& indexPath,
                                 int keyLen, bool dups, const KeyOfRecord& keyOf, bool sameKeyAllowed);
RecordsToKeep JudgeRecordsToKeep(const StoredRecords& records, const std::string& indexPath, int keyLen, bool dups,
                                 const KeyOfRecord& keyOf, bool sameKeyAllowed);

}  // namespace keyfiles

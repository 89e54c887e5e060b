/*
 * Judges which records of a damaged data file survive a rebuild, leaving the stored records as
 * they are while it does so. The index entries are walked first and mark the records they vouch
 * for. The zero-filled run at the end is measured next, since its start depends on the last marked
 * record. A final pass in record order then sorts the unmarked records of status 0 into kept,
 * blank tail or freed by the chain.
 */
#include "keyfiles/records_to_keep.h"

#include <algorithm>
#include <set>

#include "keyfiles/engine.h"
#include "platform/bytes.h"

namespace keyfiles {

namespace {

bool AllZero(const std::uint8_t* record, std::size_t size) {
  return std::all_of(record, record + size, [](std::uint8_t byte) { return byte == 0; });
}

// Whether the index names a file that opens (read only) through `fs`.
bool IndexOpens(platform::FileSystem& fs, const std::string& indexPath) {
  std::unique_ptr<platform::File> file;
  if (fs.OpenExistingReadOnly(indexPath, &file) != platform::dos::kOk || !file) return false;
  (void)file->Close();
  return true;
}

}  // namespace

std::vector<bool> StatusZeroRecords(const StoredRecords& records, std::int32_t* count) {
  // Count is one past the highest record number: Count 4 means records 1 to 3. Entry 0 exists even
  // when Count is 0 or less.
  std::vector<bool> zero(static_cast<std::size_t>(std::max<std::int32_t>(records.Count, 1)), false);
  std::int32_t n = 0;
  for (DataRef r = 1; r < records.Count; ++r) {
    zero[static_cast<std::size_t>(r)] = records.Status(r) == 0;
    n += records.Status(r) == 0 ? 1 : 0;
  }
  if (count != nullptr) *count = n;
  return zero;
}

void MendStatus(StoredRecords* records, const std::vector<DataRef>& refs) {
  // Numbers outside 1 to Count - 1 are skipped, so record 0, the header, is never overwritten.
  for (const DataRef r : refs)
    if (r >= 1 && r < records->Count)
      platform::StoreI32(records->Bytes.data() + static_cast<std::size_t>(r) * records->RecLen, 0);
}

RecordsToKeep JudgeRecordsToKeep(const StoredRecords& records, const std::string& indexPath, int keyLen, bool dups,
                                 const KeyOfRecord& keyOf, bool sameKeyAllowed) {
  return JudgeRecordsToKeep(platform::FileSystem::Posix(), records, indexPath, keyLen, dups, keyOf, sameKeyAllowed);
}

RecordsToKeep JudgeRecordsToKeep(platform::FileSystem& fs, const StoredRecords& records, const std::string& indexPath,
                                 int keyLen, bool dups, const KeyOfRecord& keyOf, bool sameKeyAllowed) {
  RecordsToKeep judged;
  const auto keyLength = static_cast<std::size_t>(keyLen);
  const std::size_t count = static_cast<std::size_t>(std::max<std::int32_t>(records.Count, 1));
  judged.InUse.assign(count, false);
  std::vector<bool> keyed(count, false);
  std::vector<IndexEntryFound> entries;
  std::string problem;
  // If either step fails, the entries are not looked at and no record counts as keyed.
  const bool indexSound = IndexOpens(fs, indexPath) && ReadIndexEntries(fs, indexPath, keyLen, dups, &entries, &problem);
  const std::vector<bool> chained = FreeChainReached(records);
  // A key that names a record with a link names a deleted record whose key
  // a cut change left: that record stays free.
  DataRef lastKeyed = 0;
  if (indexSound) {
    for (const auto& entry : entries) {
      if (entry.Ref < 1 || entry.Ref >= records.Count) continue;
      const auto r = static_cast<std::size_t>(entry.Ref);
      // A record named by several entries is counted once in Mended and Rekeyed.
      if (keyed[r]) continue;
      const std::int32_t status = records.Status(entry.Ref);
      // With Count 10, -1 and 1 to 9 are links, so the record stays unkeyed; 10 or -7 is damage,
      // so it is kept and listed in Mended.
      const bool link = status == -1 || (status >= 1 && status < records.Count);
      if (link) continue;
      keyed[r] = true;
      lastKeyed = std::max(lastKeyed, entry.Ref);
      if (status != 0) judged.Mended.push_back(entry.Ref);
      if (keyOf(records.Record(entry.Ref)).substr(0, keyLength) != entry.Key) ++judged.Rekeyed;
    }
  }
  std::sort(judged.Mended.begin(), judged.Mended.end());
  // With a sound index the zero-filled run starts after its last keyed
  // record, else after the last record that is not all zeros.
  DataRef tailStart = records.Count;
  while (tailStart - 1 > lastKeyed && AllZero(records.Record(tailStart - 1), records.RecLen)) --tailStart;
  // Stays empty without sameKeyAllowed, so the lookup below then keeps nothing.
  std::set<std::string> keyedKeys;
  if (sameKeyAllowed)
    for (DataRef r = 1; r < records.Count; ++r)
      if (keyed[static_cast<std::size_t>(r)]) keyedKeys.insert(keyOf(records.Record(r)).substr(0, keyLength));
  for (DataRef r = 1; r < records.Count; ++r) {
    const auto i = static_cast<std::size_t>(r);
    // Tested before the status, because a record in Mended still holds its damaged one here.
    if (keyed[i]) {
      judged.InUse[i] = true;
      continue;
    }
    if (records.Status(r) != 0) continue;
    // With Count 10, last keyed record 6 and only 8 and 9 all zeros, tailStart is 8. This comes
    // before the index test, so a blank tail is dropped even without a sound index.
    if (r >= tailStart) {
      judged.BlankTail.push_back(r);
    } else if (!indexSound || !chained[i] || keyedKeys.count(keyOf(records.Record(r)).substr(0, keyLength)) != 0) {
      judged.InUse[i] = true;
    } else {
      judged.FreedByChain.push_back(r);
    }
  }
  return judged;
}

}  // namespace keyfiles

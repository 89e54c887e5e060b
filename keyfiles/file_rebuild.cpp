/*
 * Reads a whole data file into memory and writes data and index files anew from what the caller
 * decides to keep. ReadStoredRecords fills a StoredRecords, FreeChainReached tells which records
 * its free chain links, and RewriteDataFile and RewriteIndex build the new file under a temporary
 * name. PutInPlace then replaces the old file, which stays untouched until that step. The forms
 * without a file system pass on the machine's.
 */
#include "keyfiles/file_rebuild.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/bytes.h"

namespace keyfiles {

namespace {

// Always returns false, so a caller can store the message and leave in one statement; `problem`
// may be null.
bool Fail(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
  return false;
}

std::string CodeText(platform::DosCode code) { return " (error " + std::to_string(code) + ")"; }

// Puts the closed new file `tempPath` in the place of `path`; with `keep`
// it is given that owner first, with `sync` the new file reaches the disk
// first and the directory entry after.
platform::DosCode PutInPlace(platform::FileSystem& fs, const std::string& tempPath, const std::string& path,
                             bool sync, const platform::FileOwner* keep) {
  // The order matters: owner and contents are settled on the temporary file before the rename
  // makes it visible, and the directory is synced after the rename it has to record. The first
  // failing code stops the later steps and is the one returned.
  platform::DosCode code = platform::dos::kOk;
  if (sync || keep != nullptr) {
    std::unique_ptr<platform::File> file;
    code = fs.OpenExisting(tempPath, &file);
    if (code == platform::dos::kOk && keep != nullptr) {
      code = file->GiveTo(*keep);
      // A file system without owners has none to keep.
      if (code == platform::dos::kInvalidFunction) code = platform::dos::kOk;
    }
    if (code == platform::dos::kOk && sync) code = file->Sync();
    if (file) {
      const platform::DosCode closed = file->Close();
      if (code == platform::dos::kOk) code = closed;
    }
  }
  // Reached only with the file closed again and nothing failed so far.
  if (code == platform::dos::kOk) code = fs.Replace(tempPath, path);
  if (code == platform::dos::kOk && sync) code = fs.SyncDirectoryOf(path);
  return code;
}

}  // namespace

// Reads the first four bytes, which in a free record are the link to the next one. The range of
// `ref` isn't checked here; FreeChainReached tests it before asking.
std::int32_t StoredRecords::Status(DataRef ref) const { return platform::LoadI32(Record(ref)); }

// Follows the chain from the header and marks each record met. With FreeHead 3, record 3 holding 5
// and record 5 holding -1, entries 3 and 5 become true. The result has at least one entry, and
// entry 0 is never marked.
std::vector<bool> FreeChainReached(const StoredRecords& records) {
  std::vector<bool> reached(static_cast<std::size_t>(std::max<std::int32_t>(records.Count, 1)), false);
  if (records.Count < 1) return reached;
  std::int32_t ref = platform::LoadI32(records.Record(0) + kHeaderFreeHead);
  // Stops at -1, at a link outside the file and at a record already marked, so a damaged or
  // looping chain ends the walk instead of failing.
  while (ref >= 1 && ref < records.Count && !reached[static_cast<std::size_t>(ref)]) {
    reached[static_cast<std::size_t>(ref)] = true;
    ref = records.Status(ref);
  }
  return reached;
}

platform::DosCode OwnerOfFile(const std::string& path, platform::FileOwner* owner) {
  std::unique_ptr<platform::File> file;
  platform::DosCode code = platform::FileSystem::Posix().OpenExistingReadOnly(path, &file);
  // A success code that comes without a file is turned into kFileNotOpen, so kOk here means that
  // OwnerOf was asked and succeeded.
  if (code != platform::dos::kOk || !file) return code == platform::dos::kOk ? platform::dos::kFileNotOpen : code;
  code = file->OwnerOf(owner);
  (void)file->Close();
  return code;
}

bool ReadStoredRecords(const std::string& path, std::uint16_t recLen, StoredRecords* records, std::string* problem,
                       platform::DosCode* readFailure) {
  return ReadStoredRecords(platform::FileSystem::Posix(), path, recLen, records, problem, readFailure);
}

bool ReadStoredRecords(platform::FileSystem& fs, const std::string& path, std::uint16_t recLen, StoredRecords* records,
                       std::string* problem, platform::DosCode* readFailure) {
  *records = StoredRecords{};
  records->RecLen = recLen;
  // `readFailure` gets a code only when the file system refused something. A false return that
  // leaves it at kOk means the request or the file's size was the obstacle: length 0, too large,
  // too many records, or shorter while read.
  const auto failed = [readFailure](platform::DosCode code) {
    if (readFailure != nullptr) *readFailure = code;
  };
  failed(platform::dos::kOk);
  if (recLen == 0) return Fail(problem, "record length 0");
  std::unique_ptr<platform::File> file;
  platform::DosCode code = fs.OpenExistingReadOnly(path, &file);
  if (code != platform::dos::kOk || !file) {
    failed(code == platform::dos::kOk ? platform::dos::kFileNotOpen : code);
    return Fail(problem, "cannot open " + path + CodeText(code));
  }
  std::uint64_t size = 0;
  code = file->Size(&size);
  if (code != platform::dos::kOk) {
    failed(code);
    return Fail(problem, "cannot size " + path + CodeText(code));
  }
  if (size > kMaxRebuildBytes)
    return Fail(problem, path + " is too large to rebuild (" + std::to_string(size) + " bytes)");
  // Only whole records are loaded: 1050 bytes with a length of 100 give Count 10 and TailBytes 50,
  // and those last 50 bytes are counted but not read.
  const std::uint64_t whole = size / recLen;
  if (whole > static_cast<std::uint64_t>(INT32_MAX)) return Fail(problem, path + " has more records than a record number can count");
  records->Count = static_cast<std::int32_t>(whole);
  records->TailBytes = size - whole * recLen;
  records->Bytes.assign(static_cast<std::size_t>(whole * recLen), 0);
  std::size_t done = 0;
  // A read may deliver less than asked, so it goes on from `done`. Zero bytes before the end means
  // the file shrank, and without that test the loop would never finish.
  while (done < records->Bytes.size()) {
    std::size_t got = 0;
    code = file->ReadAt(done, records->Bytes.data() + done, records->Bytes.size() - done, &got);
    if (code != platform::dos::kOk) {
      failed(code);
      return Fail(problem, "cannot read " + path + CodeText(code));
    }
    if (got == 0) return Fail(problem, path + " became shorter while read");
    done += got;
  }
  (void)file->Close();
  return true;
}

bool RewriteDataFile(const std::string& path, const std::string& tempPath, const StoredRecords& records,
                     const std::vector<bool>& inUse, std::string* problem, bool sync,
                     const platform::FileOwner* keep) {
  return RewriteDataFile(platform::FileSystem::Posix(), path, tempPath, records, inUse, problem, sync, keep);
}

bool RewriteDataFile(platform::FileSystem& fs, const std::string& path, const std::string& tempPath,
                     const StoredRecords& records, const std::vector<bool>& inUse, std::string* problem, bool sync,
                     const platform::FileOwner* keep) {
  const std::size_t recLen = records.RecLen;
  // Even an empty file is rewritten with its header record.
  const std::int32_t count = std::max<std::int32_t>(records.Count, 1);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * recLen, 0);
  std::copy(records.Bytes.begin(), records.Bytes.end(), bytes.begin());
  // The free chain: every record not in use, lowest first.
  std::int32_t head = -1;
  std::int32_t free = 0;
  // Walking down makes the lowest free record the head. With 5 records and 1 and 3 in use, record
  // 4 gets -1, record 2 gets 4, and the head is 2 with a count of 2. Records beyond the end of
  // `inUse` count as free.
  for (DataRef ref = count - 1; ref >= 1; --ref) {
    if (static_cast<std::size_t>(ref) < inUse.size() && inUse[static_cast<std::size_t>(ref)]) continue;
    // Overwrites just the link; the rest of a freed record keeps its old bytes.
    platform::StoreI32(bytes.data() + static_cast<std::size_t>(ref) * recLen, head);
    head = ref;
    ++free;
  }
  // The old header came along with the copied bytes; it is cleared whole, then filled from the new
  // chain. The fields take 14 bytes, so RecLen must be at least that.
  std::fill(bytes.begin(), bytes.begin() + static_cast<long>(recLen), std::uint8_t{0});
  platform::StoreI32(bytes.data() + kHeaderFreeHead, head);
  platform::StoreI32(bytes.data() + kHeaderFreeCount, free);
  platform::StoreI32(bytes.data() + kHeaderRootRef, 0);
  platform::StoreU16(bytes.data() + kHeaderRecSize, records.RecLen);

  std::unique_ptr<platform::File> file;
  // A name left from an earlier run (or planted as a symbolic link) goes
  // first, and the new file is made exclusively: nothing is written through
  // a name someone else put there.
  (void)fs.Remove(tempPath);
  platform::DosCode code = fs.CreateNew(tempPath, &file);
  if (code != platform::dos::kOk || !file) return Fail(problem, "cannot make " + tempPath + CodeText(code));
  std::size_t done = 0;
  while (code == platform::dos::kOk && done < bytes.size()) {
    std::size_t put = 0;
    code = file->WriteAt(done, bytes.data() + done, bytes.size() - done, &put);
    // A write that reports success but moves nothing would repeat forever, so it is made an error.
    if (code == platform::dos::kOk && put == 0) code = platform::dos::kDiskWriteError;
    done += put;
  }
  if (code == platform::dos::kOk) code = file->Commit();
  // Closes after a failed write too, and the earlier code wins over the one from closing.
  const platform::DosCode closed = file->Close();
  if (code == platform::dos::kOk) code = closed;
  if (code == platform::dos::kOk) code = PutInPlace(fs, tempPath, path, sync, keep);
  // The temporary file is removed on any failure, also when PutInPlace failed.
  if (code != platform::dos::kOk) {
    (void)fs.Remove(tempPath);
    return Fail(problem, "cannot write the rebuilt " + path + CodeText(code));
  }
  return true;
}

bool RewriteIndex(const std::string& indexPath, const std::string& tempPath, std::uint8_t keyLen, std::uint8_t dups,
                  const std::vector<IndexEntry>& entries, std::vector<DataRef>* refused, std::string* problem,
                  bool sync, const platform::FileOwner* keep) {
  return RewriteIndex(platform::FileSystem::Posix(), indexPath, tempPath, keyLen, dups, entries, refused, problem, sync,
                      keep);
}

bool RewriteIndex(platform::FileSystem& fs, const std::string& indexPath, const std::string& tempPath,
                  std::uint8_t keyLen, std::uint8_t dups, const std::vector<IndexEntry>& entries,
                  std::vector<DataRef>* refused, std::string* problem, bool sync, const platform::FileOwner* keep) {
  (void)fs.Remove(tempPath);  // as in RewriteDataFile
  {
    // The inner block ends the handle's life before PutInPlace opens the same file by name.
    IndexFile index;
    MakeIndex(index, fs, tempPath, keyLen, dups);
    if (!CallOK()) return Fail(problem, "cannot make " + tempPath + CodeText(StatusCode()));
    for (const IndexEntry& entry : entries) {
      // AddKey works on a copy, so the caller's entries stay unchanged.
      std::string key = entry.Key;
      AddKey(index, entry.Ref, key);
      // A refused entry is left out and the build goes on, still ending in true; a caller that
      // cares must look at `refused`, which is appended to and not cleared here.
      if (!CallOK() && refused != nullptr) refused->push_back(entry.Ref);
    }
    CloseIndex(index);
  }
  const platform::DosCode code = PutInPlace(fs, tempPath, indexPath, sync, keep);
  if (code != platform::dos::kOk) {
    (void)fs.Remove(tempPath);
    return Fail(problem, "cannot put the rebuilt index in place of " + indexPath + CodeText(code));
  }
  return true;
}

}  // namespace keyfiles

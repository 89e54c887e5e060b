/*
 * Checks the structure of data and index files, closed or open: the chain of free records, the
 * B-tree, and the match between an index's keys and the data records. A check builds a FileView,
 * which hides where the bytes come from, and hands it to CheckView. That marks records in one
 * state vector, the free chain first and then the tree, so a page claimed by both or by neither
 * shows up. The pair checks keep these marks and the collected DataRefs for CrossCheck, which runs
 * only after both files passed alone. A structural problem ends a check at once; pair findings are
 * gathered in a PairCheck.
 */
#include "keyfiles/checker.h"

#include <algorithm>
#include <cstdint>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "keyfiles/file_rebuild.h"
#include "keyfiles/page_layout.h"
#include "keyfiles/page_stack.h"
#include "platform/bytes.h"

namespace keyfiles {

namespace {

using detail::PageImage;

// What CheckView needs to know of a file. The callbacks hold plain pointers to the file or index
// behind them, so a view must not be used after that object is closed or gone.
struct FileView {
  // Counts the header as record 0, so valid references run from 1 to recCount - 1.
  std::int32_t recCount = 0;
  // -1 ends the chain, so this default is an empty free chain.
  std::int32_t freeHead = -1;
  std::int32_t freeCount = 0;
  std::int32_t root = 0;
  // First 4 bytes of a record as stored.
  std::function<bool(std::int32_t, std::int32_t*)> readLink;
  // A page in memory layout.
  std::function<bool(std::int32_t, PageImage&)> readPage;
  // Notes a read that failed in the file system.
  std::function<void(platform::DosCode)> readFailed;
};

// Returns false in every case so that a check can report and leave in one statement; a null
// `problem` drops the text.
bool Fail(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
  return false;
}

// Walks the free chain; marks its records in `state` (1 = free).
bool CheckFreeChain(const FileView& view, std::vector<std::uint8_t>& state, std::string* problem) {
  // Two guards make this loop end on damaged links: a record already marked stops a cycle, and the
  // step count stops a chain that outgrows FreeCount.
  std::int32_t ref = view.freeHead;
  std::int32_t steps = 0;
  while (ref != -1) {
    // Must come before the use of `ref` as an index into `state`; 0 is refused too, because that
    // is the header.
    if (ref < 1 || ref >= view.recCount)
      return Fail(problem, "free chain points outside the file: " + std::to_string(ref));
    // CheckView clears `state` just before this walk, so a mark found here can only come from an
    // earlier step of the same chain.
    if (state[static_cast<std::size_t>(ref)] != 0)
      return Fail(problem, "free chain loops at record " + std::to_string(ref));
    state[static_cast<std::size_t>(ref)] = 1;
    // With a FreeCount of 2, a chain of five records is given up at the third, before its link is
    // read.
    if (++steps > view.freeCount)
      return Fail(problem, "free chain longer than FreeCount " + std::to_string(view.freeCount));
    std::int32_t next = 0;
    if (!view.readLink(ref, &next)) return Fail(problem, "free record unreadable: " + std::to_string(ref));
    ref = next;
  }
  // Only a chain that is too short gets here with a difference. A negative FreeCount with an empty
  // chain fails here as well, since 0 steps do not equal it.
  if (steps != view.freeCount)
    return Fail(problem, "free chain has " + std::to_string(steps) + " records, FreeCount says " +
                             std::to_string(view.freeCount));
  return true;
}

// One depth-first walk of an index tree. The fields below the references last through the whole
// recursion, which lets a page be compared with what was seen in pages before it.
struct TreeWalk {
  const FileView& view;
  int keyLen;
  bool dups;
  std::vector<std::uint8_t>& state;  // 0 unseen, 1 free, 2 in tree
  std::string* problem;
  // 0 means that no leaf was met yet; the root has depth 1, so no real leaf has depth 0.
  int leafDepth = 0;
  // A flag of its own is needed because an empty key is a legal entry and could not be told from
  // "nothing yet".
  bool havePrev = false;
  std::string prevKey;
  std::int32_t prevRef = 0;
  long long entries = 0;
  // Filled by Entry in step with `keys`, so the same position in both lists belongs to one entry.
  // After a failed walk they hold the entries met before the failure.
  std::vector<std::int32_t>* refs = nullptr;  // every entry's DataRef, when asked for
  std::vector<std::string>* keys = nullptr;   // and its key

  // Takes the entries in key order, as Walk delivers them. Comparing each with the one before it
  // is then enough to prove the order of the whole tree, across page borders too.
  bool Entry(const std::uint8_t* item, std::int32_t page, int i) {
    const int len = item[detail::kItemKey];
    // Checked before the key bytes are compared or copied, because the length byte comes from the
    // file and could reach past the bytes the item really has.
    if (len > keyLen) return Fail(problem, "key longer than KeyLen in page " + std::to_string(page));
    // Equal counts as out of order: two entries that CompareEntry finds the same under `dups` may
    // not both be in the tree.
    if (havePrev && detail::CompareEntry(prevKey, prevRef, item, keyLen, dups) >= 0)
      return Fail(problem, "entries out of order at page " + std::to_string(page) + " item " + std::to_string(i));
    havePrev = true;
    prevKey.assign(reinterpret_cast<const char*>(item + detail::kItemKey + 1), static_cast<std::size_t>(len));
    prevRef = detail::ItemDataRef(item);
    if (refs != nullptr) refs->push_back(prevRef);
    if (keys != nullptr) keys->push_back(prevKey);
    ++entries;
    return true;
  }

  // Checks the page itself completely before going down, then visits children and items in order.
  // Since a page is marked on entry and refused when met again, a cycle in the references cannot
  // make the recursion endless.
  bool Walk(std::int32_t page, int depth) {
    if (page < 1 || page >= view.recCount)
      return Fail(problem, "page reference outside the file: " + std::to_string(page));
    auto& mark = state[static_cast<std::size_t>(page)];
    if (mark == 1) return Fail(problem, "page " + std::to_string(page) + " is both free and in the tree");
    if (mark == 2) return Fail(problem, "page " + std::to_string(page) + " is reached twice");
    // Set before the children are visited, so that a reference back to this page from below is
    // caught as reached twice.
    mark = 2;
    PageImage image{};
    if (!view.readPage(page, image)) return Fail(problem, "page unreadable: " + std::to_string(page));
    std::uint8_t* p = image.data();
    const int count = detail::ItemCount(p);
    // The root may shrink to a single item; every other page keeps at least MinPageItems, as the
    // split and the repair of the B-tree leave it. An empty tree has no root page, so 0 items is
    // wrong even at depth 1.
    const int least = depth == 1 ? 1 : MinPageItems;
    // Also bounds the loops below, which would otherwise read items beyond the end of the page
    // image.
    if (count < least || count > PageItems)
      return Fail(problem, "page " + std::to_string(page) + " holds " + std::to_string(count) + " items");
    // Child 0 decides what the page is, and the other references must agree: in a leaf all are 0,
    // in an inner page none is.
    const bool leaf = detail::LeftRef(p) == 0;
    // A page with `count` items has count + 1 children, hence the <=.
    for (int i = 0; i <= count; ++i) {
      const std::int32_t child = detail::ChildRef(p, i);
      if ((child == 0) != leaf)
        return Fail(problem, "page " + std::to_string(page) + " mixes leaf and inner references");
    }
    if (leaf) {
      // The first leaf met sets the depth that all later leaves must have.
      if (leafDepth == 0) leafDepth = depth;
      if (depth != leafDepth) return Fail(problem, "leaves at different depths");
    }
    // In-order walk: a page with 2 items is taken as child 0, item 1, child 1, item 2, child 2.
    // The last round has a child but no item.
    for (int i = 0; i <= count; ++i) {
      if (!leaf && !Walk(detail::ChildRef(p, i), depth + 1)) return false;
      if (i < count && !Entry(detail::Item(p, i + 1), page, i + 1)) return false;
    }
    return true;
  }
};

// `state` receives each record's mark (1 free, 2 page of the tree); `refs`,
// when given, every entry's DataRef in key order.
bool CheckView(const FileView& view, bool isIndex, int keyLen, bool dups, std::string* problem,
               std::vector<std::uint8_t>& state, std::vector<std::int32_t>* refs = nullptr,
               std::vector<std::string>* keys = nullptr) {
  // Has to precede the cast to an unsigned size below, which would turn a negative count into a
  // huge one.
  if (view.recCount < 1) return Fail(problem, "file shorter than its header");
  state.assign(static_cast<std::size_t>(view.recCount), 0);
  // The tree walk relies on these marks to notice a page that is free as well, so the free chain
  // cannot be checked later.
  if (!CheckFreeChain(view, state, problem)) return false;
  // In a data file a record off the free chain simply counts as in use, so there is nothing more
  // to hold it against.
  if (!isIndex) return true;
  // Without a root there are no pages, so every record after the header must be on the free chain.
  if (view.root == 0) {
    for (std::int32_t r = 1; r < view.recCount; ++r)
      if (state[static_cast<std::size_t>(r)] == 0) return Fail(problem, "record " + std::to_string(r) + " is lost");
    return true;
  }
  // `state` is passed by reference, so the walk adds its marks of 2 to the marks of 1 already
  // there.
  TreeWalk walk{view, keyLen, dups, state, problem};
  walk.refs = refs;
  walk.keys = keys;
  if (!walk.Walk(view.root, 1)) return false;
  // A record still at 0 belongs to neither structure: no search would reach it and no allocation
  // from the free chain would use it again.
  for (std::int32_t r = 1; r < view.recCount; ++r)
    if (state[static_cast<std::size_t>(r)] == 0)
      return Fail(problem, "record " + std::to_string(r) + " is neither a page nor free");
  return true;
}

// For callers that want only the verdict; the marks are thrown away.
bool CheckView(const FileView& view, bool isIndex, int keyLen, bool dups, std::string* problem) {
  std::vector<std::uint8_t> state;
  return CheckView(view, isIndex, keyLen, dups, problem, state);
}

// Up to five record numbers of a list, then how many more.
std::string RecordList(const std::vector<std::int32_t>& refs) {
  // Seven references 1 to 7 become "1, 2, 3, 4, 5 and 2 more".
  std::string text;
  for (std::size_t i = 0; i < refs.size() && i < 5; ++i) text += (i == 0 ? "" : ", ") + std::to_string(refs[i]);
  if (refs.size() > 5) text += " and " + std::to_string(refs.size() - 5) + " more";
  return text;
}

// The keys of an index against the records of its data file: `dataState`
// marks the data file's free records (1), `refs` are the index entries'
// DataRefs. Every record not free needs exactly one key; no key may name a
// free record, the header or a record past the end.
void CrossCheck(const std::vector<std::uint8_t>& dataState, const std::vector<std::int32_t>& refs,
                PairCheck* report) {
  const auto recCount = static_cast<std::int32_t>(dataState.size());
  // Number of keys met so far for each record, counted in one pass so that the order of `refs`
  // does not matter.
  std::vector<std::uint32_t> keys(dataState.size(), 0);
  for (const std::int32_t ref : refs) {
    if (ref < 1 || ref >= recCount) {
      // Kept apart before any indexing. These references are listed as often as they occur, unlike
      // those in the two lists below.
      report->KeysOutside.push_back(ref);
      continue;
    }
    const auto r = static_cast<std::size_t>(ref);
    if (dataState[r] == 1) {
      // Only the first key to a free record is noted, so a record appears once however many keys
      // name it.
      if (keys[r] == 0) report->KeysToFree.push_back(ref);
    } else if (keys[r] == 1) {
      // Noted exactly at the second key. With refs 3, 3, 3 the first raises the count to 1, the
      // second reports record 3, and the third finds 2 and adds nothing.
      report->ManyKeys.push_back(ref);
    }
    ++keys[r];
  }
  for (std::int32_t r = 1; r < recCount; ++r) {
    // Free records are neither counted as in use nor expected to have a key.
    if (dataState[static_cast<std::size_t>(r)] == 1) continue;
    ++report->InUse;
    if (keys[static_cast<std::size_t>(r)] == 0) report->Keyless.push_back(r);
  }
}

// Reads a closed file's header; sets up `view` reading from `file`. Where
// the file cannot be opened or read (not a finding on its bytes), the
// file system's code goes to `readFailure` (when given) as well.
bool ViewClosedFile(platform::FileSystem& fs, const std::string& path, int recLen, std::unique_ptr<platform::File>& file,
                    FileView& view, std::string* problem, platform::DosCode* readFailure) {
  // Keeps the first failure only, since later ones may just follow from it. The callbacks of the
  // view copy this lambda and its pointer, so the caller's variable must outlive the view.
  const auto failed = [readFailure](platform::DosCode code) {
    if (readFailure != nullptr && *readFailure == platform::dos::kOk) *readFailure = code;
  };
  // Read only: a check changes nothing, and needs no write permission.
  const platform::DosCode opened = fs.OpenExistingReadOnly(path, &file);
  // An open that reports success but gives no file is treated as a failure too and gets the code
  // kFileNotOpen.
  if (opened != platform::dos::kOk || !file) {
    failed(opened == platform::dos::kOk ? platform::dos::kFileNotOpen : opened);
    return Fail(problem, "cannot open " + path);
  }
  std::uint64_t size = 0;
  if (const platform::DosCode code = file->Size(&size); code != platform::dos::kOk) {
    failed(code);
    return Fail(problem, "cannot size " + path);
  }
  // `recLen` must not be 0 here; both callers check its range or derive it from a checked key
  // length first.
  if (size % static_cast<std::uint64_t>(recLen) != 0)
    return Fail(problem, "file size is not a whole number of records");
  // Guards the cast to a 32-bit record count further down.
  if (size / static_cast<std::uint64_t>(recLen) > static_cast<std::uint64_t>(INT32_MAX))
    return Fail(problem, "more records than a record number can count");
  std::vector<std::uint8_t> header(static_cast<std::size_t>(recLen));
  std::size_t got = 0;
  // An empty file passes the size tests, as 0 is a multiple of any length, and is caught here by
  // the short read. A short read without an error code is a finding on the file and not a read
  // failure.
  if (const platform::DosCode code = file->ReadAt(0, header.data(), header.size(), &got);
      code != platform::dos::kOk || got != header.size()) {
    if (code != platform::dos::kOk) failed(code);
    return Fail(problem, "header unreadable");
  }
  // The caller's record length has to agree with the stored one, or every offset computed from it
  // would be wrong.
  if (platform::LoadU16(header.data() + kHeaderRecSize) != recLen) return Fail(problem, "RecSize differs");
  view.recCount = static_cast<std::int32_t>(size / static_cast<std::uint64_t>(recLen));
  view.freeHead = platform::LoadI32(header.data() + kHeaderFreeHead);
  view.freeCount = platform::LoadI32(header.data() + kHeaderFreeCount);
  view.root = platform::LoadI32(header.data() + kHeaderRootRef);
  // The callback gets a plain pointer because std::function needs a copyable target; ownership
  // stays with the caller's unique_ptr.
  platform::File* f = file.get();
  // Both factors are widened before the multiplication, so the offset cannot overflow 32 bits.
  // Record 5 of a file with 100-byte records is read at byte 500.
  view.readLink = [f, recLen, failed](std::int32_t ref, std::int32_t* link) {
    std::uint8_t b[4];
    std::size_t n = 0;
    const platform::DosCode code =
        f->ReadAt(static_cast<std::uint64_t>(ref) * static_cast<std::uint64_t>(recLen), b, 4, &n);
    if (code != platform::dos::kOk) failed(code);
    if (code != platform::dos::kOk || n != 4) return false;
    *link = platform::LoadI32(b);
    return true;
  };
  view.readFailed = failed;
  return true;
}

}  // namespace

namespace {

// Leaves the free marks in `state` for the pair check, which takes the unmarked records as the
// ones in use.
bool CheckClosedData(platform::FileSystem& fs, const std::string& path, int recLen, std::string* problem,
                     std::vector<std::uint8_t>& state, platform::DosCode* readFailure) {
  if (recLen < MinDataRecSize || recLen > MaxDataRecSize) return Fail(problem, "record length out of range");
  std::unique_ptr<platform::File> file;
  FileView view;
  if (!ViewClosedFile(fs, path, recLen, file, view, problem, readFailure)) return false;
  // Only an index has a tree, so a root here suggests that the path names the wrong kind of file
  // or that the header is damaged.
  if (view.root != 0) {
    (void)file->Close();
    return Fail(problem, "RootRef of a data file is not 0");
  }
  // readPage is not set in this view; with isIndex false CheckView returns before it could be
  // called.
  const bool ok = CheckView(view, false, 0, false, problem, state);
  (void)file->Close();
  return ok;
}

bool CheckClosedIndex(platform::FileSystem& fs, const std::string& indexPath, int keyLen, bool dups,
                      std::string* problem, std::vector<std::int32_t>* refs,
                      std::vector<std::string>* keys = nullptr, platform::DosCode* readFailure = nullptr) {
  // Comes first because the record length and the unpacking of pages are both derived from the key
  // length.
  if (keyLen < 0 || keyLen > MaxKeyLen) return Fail(problem, "key length out of range");
  const int recLen = PageRecSize(keyLen);
  std::unique_ptr<platform::File> file;
  FileView view;
  if (!ViewClosedFile(fs, indexPath, recLen, file, view, problem, readFailure)) return false;
  platform::File* f = file.get();
  const auto failed = view.readFailed;
  // Reads a page as stored and spreads its items to the fixed slots of the memory layout, which
  // the helpers of page_layout.h expect.
  view.readPage = [f, recLen, keyLen, failed](std::int32_t page, PageImage& image) {
    std::size_t n = 0;
    const platform::DosCode code = f->ReadAt(static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(recLen),
                                             image.data(), static_cast<std::size_t>(recLen), &n);
    if (code != platform::dos::kOk) failed(code);
    if (code != platform::dos::kOk || n != static_cast<std::size_t>(recLen)) return false;
    // An item in the file is packed: two 4-byte references, the length byte and keyLen key bytes.
    // A key length of 10 gives 19 bytes.
    const std::size_t itemLen = static_cast<std::size_t>(keyLen) + 9;
    // Runs from the last item to the first, because the slots are at least as wide as the packed
    // items and moving item 1 or 2 first could overwrite items not yet moved. memmove is needed
    // since an item's old and new places can overlap.
    for (std::size_t i = PageItems; i >= 1; --i)
      std::memmove(image.data() + detail::kPageItems + detail::kItemSize * (i - 1),
                   image.data() + detail::kPageItems + itemLen * (i - 1), itemLen);
    return true;
  };
  std::vector<std::uint8_t> state;
  const bool ok = CheckView(view, true, keyLen, dups, problem, state, refs, keys);
  (void)file->Close();
  return ok;
}

}  // namespace

// The overloads without a FileSystem work on the POSIX one and add nothing else.
bool CheckDataFile(const std::string& path, int recLen, std::string* problem, platform::DosCode* readFailure) {
  return CheckDataFile(platform::FileSystem::Posix(), path, recLen, problem, readFailure);
}

bool CheckDataFile(platform::FileSystem& fs, const std::string& path, int recLen, std::string* problem,
                   platform::DosCode* readFailure) {
  std::vector<std::uint8_t> state;
  // Cleared first because the helpers store a code only while this is kOk; an old value would hide
  // a new failure.
  if (readFailure != nullptr) *readFailure = platform::dos::kOk;
  return CheckClosedData(fs, path, recLen, problem, state, readFailure);
}

bool CheckIndex(const std::string& indexPath, int keyLen, bool dups, std::string* problem) {
  return CheckIndex(platform::FileSystem::Posix(), indexPath, keyLen, dups, problem);
}

bool CheckIndex(platform::FileSystem& fs, const std::string& indexPath, int keyLen, bool dups, std::string* problem) {
  return CheckClosedIndex(fs, indexPath, keyLen, dups, problem, nullptr);
}

bool ReadIndexEntries(const std::string& indexPath, int keyLen, bool dups, std::vector<IndexEntryFound>* entries,
                      std::string* problem) {
  return ReadIndexEntries(platform::FileSystem::Posix(), indexPath, keyLen, dups, entries, problem);
}

bool ReadIndexEntries(platform::FileSystem& fs, const std::string& indexPath, int keyLen, bool dups,
                      std::vector<IndexEntryFound>* entries, std::string* problem) {
  // Emptied before the check and filled only after it passed, so a failure leaves no partial list
  // behind.
  entries->clear();
  std::vector<std::int32_t> refs;
  std::vector<std::string> keys;
  if (!CheckClosedIndex(fs, indexPath, keyLen, dups, problem, &refs, &keys)) return false;
  entries->reserve(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) entries->push_back({refs[i], keys[i]});
  return true;
}

namespace {

// The status of every record in use, read in blocks in record order:
// PairCheck's NotRecords and KeylessKeyTaken.
void StatusOfRecordsInUse(platform::File& file, int recLen, const std::vector<std::uint8_t>& dataState,
                          const std::vector<std::int32_t>& refs, int keyLen, const KeyOfRecord& keyOf,
                          PairCheck* report) {
  const auto recCount = static_cast<std::int32_t>(dataState.size());
  const auto length = static_cast<std::size_t>(recLen);
  // Marks the records that some key names; references outside the file are skipped, as they cannot
  // be indexed.
  std::vector<bool> keyed(dataState.size(), false);
  for (const std::int32_t ref : refs)
    if (ref >= 1 && ref < recCount) keyed[static_cast<std::size_t>(ref)] = true;
  // Keys are computed from the records' own fields and not taken from the index.
  std::set<std::string> keyedKeys;
  std::vector<std::pair<DataRef, std::string>> keylessKeys;
  constexpr std::int32_t kBlockRecords = 256;
  std::vector<std::uint8_t> block;
  // Record 0 is the header, so blocks start at 1. With recCount 600 they cover 1 to 256, 257 to
  // 512 and 513 to 599.
  for (std::int32_t first = 1; first < recCount; first += kBlockRecords) {
    const std::int32_t count = std::min(kBlockRecords, recCount - first);
    block.resize(static_cast<std::size_t>(count) * length);
    std::size_t got = 0;
    const platform::DosCode code =
        file.ReadAt(static_cast<std::uint64_t>(first) * length, block.data(), block.size(), &got);
    // Ends the pass: KeylessKeyTaken stays empty, as it needs all records, while NotRecords keeps
    // what earlier blocks gave.
    if (code != platform::dos::kOk || got != block.size()) {
      report->DataProblem = "records from " + std::to_string(first) + " on unreadable";
      if (code != platform::dos::kOk) report->ReadFailure = code;
      return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t r = first + i;
      if (dataState[static_cast<std::size_t>(r)] == 1) continue;
      const std::uint8_t* record = block.data() + static_cast<std::size_t>(i) * length;
      // The first 4 bytes of a record in use are 0. Anything else off the free chain is listed,
      // and no key is made from its fields.
      if (platform::LoadI32(record) != 0) {
        report->NotRecords.push_back(r);
        continue;
      }
      // Cut to the index's key length, as CutKey does when a key is added, so that both sides
      // compare alike.
      std::string key = keyOf(record).substr(0, static_cast<std::size_t>(keyLen));
      if (keyed[static_cast<std::size_t>(r)]) {
        keyedKeys.insert(std::move(key));
      } else {
        keylessKeys.emplace_back(r, std::move(key));
      }
    }
  }
  // Waits until all blocks are read, because the keyed record with the same key may come after the
  // keyless one.
  for (const auto& [ref, key] : keylessKeys)
    if (keyedKeys.count(key) != 0) report->KeylessKeyTaken.push_back(ref);
}

}  // namespace

PairCheck CheckDataAndIndexDetail(const std::string& dataPath, int recLen, const std::string& indexPath, int keyLen,
                                  bool dups, const KeyOfRecord& keyOf) {
  return CheckDataAndIndexDetail(platform::FileSystem::Posix(), dataPath, recLen, indexPath, keyLen, dups, keyOf);
}

PairCheck CheckDataAndIndexDetail(platform::FileSystem& fs, const std::string& dataPath, int recLen,
                                  const std::string& indexPath, int keyLen, bool dups, const KeyOfRecord& keyOf) {
  PairCheck report;
  std::vector<std::uint8_t> dataState;
  // Without sound marks the comparison would report false findings, so a failed file ends the
  // check with only its own problem set.
  if (!CheckClosedData(fs, dataPath, recLen, &report.DataProblem, dataState, &report.ReadFailure)) return report;
  std::vector<std::int32_t> refs;
  std::vector<std::string> keys;
  // The keys are collected only when there is a KeyOfRecord to compare them with; the DataRefs are
  // always needed.
  if (!CheckClosedIndex(fs, indexPath, keyLen, dups, &report.IndexProblem, &refs, keyOf ? &keys : nullptr,
                        &report.ReadFailure))
    return report;
  CrossCheck(dataState, refs, &report);
  if (!keyOf) return report;
  // Each key against the record it names: the key its record's fields give
  // (read only, as every file of a check).
  std::unique_ptr<platform::File> file;
  // CheckClosedData has closed the data file again, so it is opened a second time.
  if (const platform::DosCode code = fs.OpenExistingReadOnly(dataPath, &file); code != platform::dos::kOk || !file) {
    report.DataProblem = "cannot open " + dataPath;
    report.ReadFailure = code == platform::dos::kOk ? platform::dos::kFileNotOpen : code;
    return report;
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(recLen));
  const auto recCount = static_cast<std::int32_t>(dataState.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const std::int32_t ref = refs[i];
    // These references were already reported by CrossCheck and have no record in use to compare
    // with.
    if (ref < 1 || ref >= recCount || dataState[static_cast<std::size_t>(ref)] == 1) continue;
    std::size_t got = 0;
    const platform::DosCode code = file->ReadAt(static_cast<std::uint64_t>(ref) * static_cast<std::uint64_t>(recLen),
                                                record.data(), record.size(), &got);
    if (code != platform::dos::kOk || got != record.size()) {
      report.DataProblem = "record " + std::to_string(ref) + " unreadable";
      if (code != platform::dos::kOk) report.ReadFailure = code;
      // Leaves the loop and not the method, so that the file is still closed; the DataProblem just
      // set keeps the status pass from running.
      break;
    }
    // refs[i] and keys[i] belong to the same index entry. A record named by several wrong keys is
    // listed once for each.
    if (keyOf(record.data()).substr(0, static_cast<std::size_t>(keyLen)) != keys[i])
      report.MismatchedKeys.push_back(ref);
  }
  std::uint64_t size = 0;
  // Above this limit the pass over all records is left out and the size is reported in its place;
  // the findings gathered so far stand.
  if (report.DataProblem.empty() && file->Size(&size) == platform::dos::kOk && size > kMaxRebuildBytes) {
    report.UnwalkedBytes = size;
  } else if (report.DataProblem.empty()) {
    StatusOfRecordsInUse(*file, recLen, dataState, refs, keyLen, keyOf, &report);
  }
  (void)file->Close();
  return report;
}

bool CheckDataAndIndex(const std::string& dataPath, int recLen, const std::string& indexPath, int keyLen,
                       bool dups, std::string* problem) {
  return CheckDataAndIndex(platform::FileSystem::Posix(), dataPath, recLen, indexPath, keyLen, dups, problem);
}

bool CheckDataAndIndex(platform::FileSystem& fs, const std::string& dataPath, int recLen, const std::string& indexPath,
                       int keyLen, bool dups, std::string* problem) {
  const PairCheck report = CheckDataAndIndexDetail(fs, dataPath, recLen, indexPath, keyLen, dups);
  if (report.Clean()) return true;
  return Fail(problem, report.Text());
}

bool PairCheck::Clean() const {
  // NotRecords, KeylessKeyTaken and UnwalkedBytes have no part in this result, nor in Text.
  return DataProblem.empty() && IndexProblem.empty() && Keyless.empty() && KeysToFree.empty() &&
         ManyKeys.empty() && KeysOutside.empty() && MismatchedKeys.empty();
}

std::string PairCheck::Text() const {
  // A structural problem is given alone, the data file's before the index's, because the lists are
  // not complete then.
  if (!DataProblem.empty()) return "data file: " + DataProblem;
  if (!IndexProblem.empty()) return "index: " + IndexProblem;
  std::string text;
  // Keyless {4} with ManyKeys {2, 7} gives "a record in use has no key: 4; 2 records have more
  // than one key: 2, 7".
  const auto add = [&text](const std::vector<std::int32_t>& list, const std::string& one, const std::string& many) {
    if (list.empty()) return;
    if (!text.empty()) text += "; ";
    text += (list.size() == 1 ? one : std::to_string(list.size()) + " " + many) + ": " + RecordList(list);
  };
  add(Keyless, "a record in use has no key", "records in use have no key");
  add(KeysToFree, "a key points at a free record", "keys point at free records");
  add(ManyKeys, "a record has more than one key", "records have more than one key");
  add(KeysOutside, "a key points outside the data file", "keys point outside the data file");
  add(MismatchedKeys, "a key does not match its record", "keys do not match their records");
  return text;
}

namespace {

// Takes the counts and references from the open DataFile in memory and not from the stored header.
// readPage stays unset, so an index check has to supply it.
FileView ViewOpenFile(DataFile& file) {
  FileView view;
  view.recCount = file.RecCount;
  view.freeHead = file.FreeHead;
  view.freeCount = file.FreeCount;
  view.root = file.RootRef;
  DataFile* df = &file;
  view.readLink = [df](std::int32_t ref, std::int32_t* link) {
    std::uint8_t b[4];
    std::size_t n = 0;
    if (!df->file || df->file->ReadAt(static_cast<std::uint64_t>(ref) * df->RecSize, b, 4, &n) != platform::dos::kOk ||
        n != 4)
      return false;
    *link = platform::LoadI32(b);
    return true;
  };
  return view;
}

}  // namespace

bool CheckOpenDataFile(DataFile& file, std::string* problem) {
  return CheckView(ViewOpenFile(file), false, 0, false, problem);
}

bool CheckOpenIndex(IndexFile& index, std::string* problem) {
  FileView view = ViewOpenFile(index.data);
  // AddKey and DeleteKey change index.Root, so this is the current root and replaces the RootRef
  // taken from the data part.
  view.root = index.Root;
  IndexFile* idx = &index;
  view.readPage = [idx](std::int32_t page, PageImage& image) { return detail::PeekPage(*idx, page, image); };
  return CheckView(view, true, index.KeyLen, index.AllowDups, problem);
}

bool CheckOpenDataAndIndex(DataFile& data, IndexFile& index, std::string* problem) {
  // Works like the check of closed files but without comparing key contents, so MismatchedKeys
  // stays empty. Text puts "data file: " or "index: " in front of a structural problem, which
  // tells the caller which of the two failed.
  PairCheck report;
  std::vector<std::uint8_t> dataState;
  if (!CheckView(ViewOpenFile(data), false, 0, false, &report.DataProblem, dataState)) return Fail(problem, report.Text());
  FileView view = ViewOpenFile(index.data);
  view.root = index.Root;
  IndexFile* idx = &index;
  view.readPage = [idx](std::int32_t page, PageImage& image) { return detail::PeekPage(*idx, page, image); };
  std::vector<std::uint8_t> indexState;
  std::vector<std::int32_t> refs;
  if (!CheckView(view, true, index.KeyLen, index.AllowDups, &report.IndexProblem, indexState, &refs))
    return Fail(problem, report.Text());
  CrossCheck(dataState, refs, &report);
  if (report.Clean()) return true;
  return Fail(problem, report.Text());
}

}  // namespace keyfiles

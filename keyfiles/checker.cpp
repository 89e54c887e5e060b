#include "keyfiles/checker.h"

#include <functional>
#include <memory>
#include <vector>

#include "keyfiles/page_layout.h"
#include "keyfiles/page_stack.h"
#include "platform/bytes.h"

namespace keyfiles {

namespace {

using detail::PageImage;

struct FileView {
  std::int32_t recCount = 0;
  std::int32_t freeHead = -1;
  std::int32_t freeCount = 0;
  std::int32_t root = 0;
  // First 4 bytes of a record as stored.
  std::function<bool(std::int32_t, std::int32_t*)> readLink;
  // A page in memory layout.
  std::function<bool(std::int32_t, PageImage&)> readPage;
};

bool Fail(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
  return false;
}

// Walks the free chain; marks its records in `state` (1 = free).
bool CheckFreeChain(const FileView& view, std::vector<std::uint8_t>& state, std::string* problem) {
  std::int32_t ref = view.freeHead;
  std::int32_t steps = 0;
  while (ref != -1) {
    if (ref < 1 || ref >= view.recCount)
      return Fail(problem, "free chain points outside the file: " + std::to_string(ref));
    if (state[static_cast<std::size_t>(ref)] != 0)
      return Fail(problem, "free chain loops at record " + std::to_string(ref));
    state[static_cast<std::size_t>(ref)] = 1;
    if (++steps > view.freeCount)
      return Fail(problem, "free chain longer than FreeCount " + std::to_string(view.freeCount));
    std::int32_t next = 0;
    if (!view.readLink(ref, &next)) return Fail(problem, "free record unreadable: " + std::to_string(ref));
    ref = next;
  }
  if (steps != view.freeCount)
    return Fail(problem, "free chain has " + std::to_string(steps) + " records, FreeCount says " +
                             std::to_string(view.freeCount));
  return true;
}

struct TreeWalk {
  const FileView& view;
  int keyLen;
  bool dups;
  std::vector<std::uint8_t>& state;  // 0 unseen, 1 free, 2 in tree
  std::string* problem;
  int leafDepth = 0;
  bool havePrev = false;
  std::string prevKey;
  std::int32_t prevRef = 0;
  long long entries = 0;

  bool Entry(const std::uint8_t* item, std::int32_t page, int i) {
    const int len = item[detail::kItemKey];
    if (len > keyLen) return Fail(problem, "key longer than KeyLen in page " + std::to_string(page));
    if (havePrev && detail::CompareEntry(prevKey, prevRef, item, keyLen, dups) >= 0)
      return Fail(problem, "entries out of order at page " + std::to_string(page) + " item " + std::to_string(i));
    havePrev = true;
    prevKey.assign(reinterpret_cast<const char*>(item + detail::kItemKey + 1), static_cast<std::size_t>(len));
    prevRef = detail::ItemDataRef(item);
    ++entries;
    return true;
  }

  bool Walk(std::int32_t page, int depth) {
    if (page < 1 || page >= view.recCount)
      return Fail(problem, "page reference outside the file: " + std::to_string(page));
    auto& mark = state[static_cast<std::size_t>(page)];
    if (mark == 1) return Fail(problem, "page " + std::to_string(page) + " is both free and in the tree");
    if (mark == 2) return Fail(problem, "page " + std::to_string(page) + " is reached twice");
    mark = 2;
    PageImage image{};
    if (!view.readPage(page, image)) return Fail(problem, "page unreadable: " + std::to_string(page));
    std::uint8_t* p = image.data();
    const int count = detail::ItemCount(p);
    const int least = depth == 1 ? 1 : MinPageItems;
    if (count < least || count > PageItems)
      return Fail(problem, "page " + std::to_string(page) + " holds " + std::to_string(count) + " items");
    const bool leaf = detail::LeftRef(p) == 0;
    for (int i = 0; i <= count; ++i) {
      const std::int32_t child = detail::ChildRef(p, i);
      if ((child == 0) != leaf)
        return Fail(problem, "page " + std::to_string(page) + " mixes leaf and inner references");
    }
    if (leaf) {
      if (leafDepth == 0) leafDepth = depth;
      if (depth != leafDepth) return Fail(problem, "leaves at different depths");
    }
    for (int i = 0; i <= count; ++i) {
      if (!leaf && !Walk(detail::ChildRef(p, i), depth + 1)) return false;
      if (i < count && !Entry(detail::Item(p, i + 1), page, i + 1)) return false;
    }
    return true;
  }
};

bool CheckView(const FileView& view, bool isIndex, int keyLen, bool dups, std::string* problem) {
  if (view.recCount < 1) return Fail(problem, "file shorter than its header");
  std::vector<std::uint8_t> state(static_cast<std::size_t>(view.recCount), 0);
  if (!CheckFreeChain(view, state, problem)) return false;
  if (!isIndex) return true;
  if (view.root == 0) {
    for (std::int32_t r = 1; r < view.recCount; ++r)
      if (state[static_cast<std::size_t>(r)] == 0) return Fail(problem, "record " + std::to_string(r) + " is lost");
    return true;
  }
  TreeWalk walk{view, keyLen, dups, state, problem};
  if (!walk.Walk(view.root, 1)) return false;
  for (std::int32_t r = 1; r < view.recCount; ++r)
    if (state[static_cast<std::size_t>(r)] == 0)
      return Fail(problem, "record " + std::to_string(r) + " is neither a page nor free");
  return true;
}

// Reads a closed file's header; sets up `view` reading from `file`.
bool ViewClosedFile(const std::string& path, int recLen, std::unique_ptr<platform::File>& file, FileView& view,
                    std::string* problem) {
  if (CurrentFileSystem().OpenExisting(path, &file) != platform::dos::kOk || !file)
    return Fail(problem, "cannot open " + path);
  std::uint64_t size = 0;
  if (file->Size(&size) != platform::dos::kOk) return Fail(problem, "cannot size " + path);
  if (size % static_cast<std::uint64_t>(recLen) != 0)
    return Fail(problem, "file size is not a whole number of records");
  std::vector<std::uint8_t> header(static_cast<std::size_t>(recLen));
  std::size_t got = 0;
  if (file->ReadAt(0, header.data(), header.size(), &got) != platform::dos::kOk || got != header.size())
    return Fail(problem, "header unreadable");
  if (platform::LoadU16(header.data() + kHeaderRecSize) != recLen) return Fail(problem, "RecSize differs");
  view.recCount = static_cast<std::int32_t>(size / static_cast<std::uint64_t>(recLen));
  view.freeHead = platform::LoadI32(header.data() + kHeaderFreeHead);
  view.freeCount = platform::LoadI32(header.data() + kHeaderFreeCount);
  view.root = platform::LoadI32(header.data() + kHeaderRootRef);
  platform::File* f = file.get();
  view.readLink = [f, recLen](std::int32_t ref, std::int32_t* link) {
    std::uint8_t b[4];
    std::size_t n = 0;
    if (f->ReadAt(static_cast<std::uint64_t>(ref) * static_cast<std::uint64_t>(recLen), b, 4, &n) !=
            platform::dos::kOk ||
        n != 4)
      return false;
    *link = platform::LoadI32(b);
    return true;
  };
  return true;
}

}  // namespace

bool CheckDataFile(const std::string& path, int recLen, std::string* problem) {
  if (recLen < MinDataRecSize || recLen > MaxDataRecSize) return Fail(problem, "record length out of range");
  std::unique_ptr<platform::File> file;
  FileView view;
  if (!ViewClosedFile(path, recLen, file, view, problem)) return false;
  if (view.root != 0) return Fail(problem, "RootRef of a data file is not 0");
  const bool ok = CheckView(view, false, 0, false, problem);
  (void)file->Close();
  return ok;
}

bool CheckIndex(const std::string& indexPath, int keyLen, bool dups, std::string* problem) {
  if (keyLen < 0 || keyLen > MaxKeyLen) return Fail(problem, "key length out of range");
  const int recLen = PageRecSize(keyLen);
  std::unique_ptr<platform::File> file;
  FileView view;
  if (!ViewClosedFile(indexPath, recLen, file, view, problem)) return false;
  platform::File* f = file.get();
  view.readPage = [f, recLen, keyLen](std::int32_t page, PageImage& image) {
    std::size_t n = 0;
    if (f->ReadAt(static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(recLen), image.data(),
                  static_cast<std::size_t>(recLen), &n) != platform::dos::kOk ||
        n != static_cast<std::size_t>(recLen))
      return false;
    const std::size_t itemLen = static_cast<std::size_t>(keyLen) + 9;
    for (std::size_t i = PageItems; i >= 1; --i)
      std::memmove(image.data() + detail::kPageItems + detail::kItemSize * (i - 1),
                   image.data() + detail::kPageItems + itemLen * (i - 1), itemLen);
    return true;
  };
  const bool ok = CheckView(view, true, keyLen, dups, problem);
  (void)file->Close();
  return ok;
}

namespace {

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
  view.root = index.Root;
  IndexFile* idx = &index;
  view.readPage = [idx](std::int32_t page, PageImage& image) { return detail::PeekPage(*idx, page, image); };
  return CheckView(view, true, index.KeyLen, index.AllowDups, problem);
}

}  // namespace keyfiles

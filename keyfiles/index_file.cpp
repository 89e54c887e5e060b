/*
 * Creates, opens and closes B-tree index files, and limits how deep a walk through one may go.
 * Making or opening first resets the handle, then opens the page file and checks key length and,
 * for an existing file, page size, before the handle's key settings are filled in. While the index
 * is open its root lives in the handle's Root, which opening loads from the header's RootRef and
 * closing copies back. Changed pages may sit in the shared page stack until CloseIndex flushes
 * them.
 */
#include "keyfiles/index_file.h"

#include "keyfiles/btree_search.h"
#include "keyfiles/engine_state.h"
#include "keyfiles/error_report.h"
#include "keyfiles/page_stack.h"
#include "keyfiles/record_access.h"

namespace keyfiles {

namespace detail {

// Greatest number of levels a tree can have in a file of recCount records, the header record not
// counted as a page. With 30 records there are 29 pages: two levels need at least 3, three need
// 27, four need 315, so the result is 3. An empty file still gives 1.
int DepthBound(std::int32_t recCount) {
  const std::int64_t pages = static_cast<std::int64_t>(recCount) - 1;
  int depth = 1;
  std::int64_t power = 1;  // 12^(depth - 1)
  while (depth < MaxDepth) {
    const std::int64_t nextPower = power * 12;
    // The thinnest tree has one item in the root, so two children, and 11 items in every other
    // page, so 12 children each.
    const std::int64_t need = 1 + 2 * (nextPower - 1) / 11;  // pages of a tree of depth + 1 levels
    if (need > pages) break;
    power = nextPower;
    ++depth;
  }
  return depth;
}

void TreeTooDeep(IndexFile& index, std::int32_t page) {
  SetStatusCode(codes::kIndexDamaged);
  FatalError(index.data.name, page);
}

}  // namespace detail

// Slots in the page stack point to their handle, so they must be freed before its memory goes.
IndexFile::~IndexFile() { detail::ForgetOwner(this); }

namespace {

void ResetHandle(IndexFile& index) {
  // Slots are found by handle and page number, so pages left from an earlier use of this handle
  // would pass for pages of the new file.
  detail::ForgetOwner(&index);
  index.data = DataFile{};
  index.AllowDups = false;
  index.KeyLen = 0;
  index.Root = 0;
  index.PathDepth = 0;
  index.Path.fill(PathStep{});
}

}  // namespace

void MakeIndex(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
               const std::string& shownName) {
  MakeIndex(index, platform::FileSystem::Posix(), name, keyLen, dups, shownName);
}

void MakeIndex(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
               std::uint8_t dups, const std::string& shownName) {
  RoutineName routine("MakeIndex");
  ResetHandle(index);
  const std::uint16_t recLen = PageRecSize(keyLen);
  SetStatusCode(detail::OpenHandle(files, index.data, name, /*create=*/true, /*readOnly=*/false, shownName));
  if (keyLen > MaxKeyLen) SetStatusCode(codes::kKeyTooLong);
  // Unlike MakeFile, a refused create is fatal here.
  CheckPoint(index.data.name, 0);
  index.data.FreeHead = -1;
  index.data.FreeCount = 0;
  index.data.RootRef = 0;
  index.data.RecSize = recLen;
  detail::WriteHeader(index.data);
  // Record 0 is the header, so the first page gets number 1 and 0 can mean no page.
  index.data.RecCount = 1;
  detail::SetCallOK(true);
  index.AllowDups = dups != 0;
  index.KeyLen = keyLen;
}

namespace {

void OpenIndexFile(platform::FileSystem& fs, IndexFile& index, const std::string& name, std::uint8_t keyLen,
                   std::uint8_t dups, bool readOnly, const std::string& shownName) {
  RoutineName routine("OpenIndex");
  const std::uint16_t recLen = PageRecSize(keyLen);
  ResetHandle(index);
  const platform::DosCode code = detail::OpenHandle(fs, index.data, name, /*create=*/false, readOnly, shownName);
  SetStatusCode(code);
  detail::SetCallOK(code == platform::dos::kOk);
  // A failed open is left to the caller through CallOK; the errors found below go to a check point
  // instead.
  if (code != platform::dos::kOk) return;
  if (keyLen > MaxKeyLen) SetStatusCode(codes::kKeyTooLong);
  CheckPoint(index.data.name, 0);
  detail::ReadHeader(index.data, recLen);
  // For example, key length 10 expects pages of 423 bytes, while a file made for length 16 has
  // 555.
  if (index.data.RecSize != recLen) SetStatusCode(codes::kIndexPageSizeDiffers);
  CheckPoint(index.data.name, 0);
  index.AllowDups = dups != 0;
  index.KeyLen = keyLen;
  index.Root = index.data.RootRef;
  index.PathDepth = 0;
}

}  // namespace

void OpenIndex(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
               const std::string& shownName) {
  OpenIndexFile(platform::FileSystem::Posix(), index, name, keyLen, dups, /*readOnly=*/false, shownName);
}

void OpenIndex(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
               std::uint8_t dups, const std::string& shownName) {
  OpenIndexFile(files, index, name, keyLen, dups, /*readOnly=*/false, shownName);
}

void OpenIndexReadOnly(IndexFile& index, const std::string& name, std::uint8_t keyLen, std::uint8_t dups,
                       const std::string& shownName) {
  OpenIndexFile(platform::FileSystem::Posix(), index, name, keyLen, dups, /*readOnly=*/true, shownName);
}

void OpenIndexReadOnly(IndexFile& index, platform::FileSystem& files, const std::string& name, std::uint8_t keyLen,
                       std::uint8_t dups, const std::string& shownName) {
  OpenIndexFile(files, index, name, keyLen, dups, /*readOnly=*/true, shownName);
}

void CloseIndex(IndexFile& index) {
  RoutineName routine("CloseIndex");
  // Writing the changed pages needs the file still open.
  detail::FlushOwner(index);
  index.data.RootRef = index.Root;
  CloseFile(index.data);
  index.Root = 0;
  index.PathDepth = 0;
}

// With no position, NextKey starts at the first entry and PrevKey at the last.
void ResetKeyPos(IndexFile& index) { index.PathDepth = 0; }

}  // namespace keyfiles

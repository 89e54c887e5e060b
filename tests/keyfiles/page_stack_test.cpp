#include "keyfiles/page_stack.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/keyfiles_fault_file_system.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class PageStackTest : public KeyFilesTest {
 protected:
  // An index file of key length `keyLen` with `pages` leaf pages of one item
  // each, written directly (page n holds key "P<n>").
  void WritePages(const std::string& name, int keyLen, int pages) {
    DataFile f;
    MakeFile(f, Files(), name, 20);  // header bytes only; the length is fixed below
    CloseFile(f);
    const std::size_t size = PageRecSize(keyLen);
    auto& bytes = fs_.Contents(name);
    bytes.assign(size * static_cast<std::size_t>(pages + 1), 0);
    platform::StoreI32(bytes.data(), -1);
    platform::StoreU16(bytes.data() + 12, static_cast<std::uint16_t>(size));
    for (int n = 1; n <= pages; ++n) {
      std::uint8_t* page = bytes.data() + size * static_cast<std::size_t>(n);
      page[0] = 1;
      platform::StoreI32(page + 5, n);
      const std::string key = "P" + std::to_string(n);
      page[13] = static_cast<std::uint8_t>(key.size());
      std::copy(key.begin(), key.end(), page + 14);
    }
  }
  static std::string KeyOf(std::uint8_t* image, int i) {
    std::uint8_t* item = detail::Item(image, i);
    return std::string(reinterpret_cast<const char*>(item + detail::kItemKey + 1), item[detail::kItemKey]);
  }
  static bool Holds(const IndexFile& x, std::int32_t page) {
    for (int s = 0; s < PageStackSlots; ++s) {
      const auto v = detail::ViewSlot(s);
      if (v.owner == &x && v.page == page) return true;
    }
    return false;
  }
};

TEST_F(PageStackTest, LeastRecentlyUsedSlotIsReplaced) {
  WritePages("L.NX1", 16, 13);
  IndexFile x;
  OpenIndex(x, Files(), "L.NX1", 16, 0);
  for (int n = 1; n <= 11; ++n) detail::FetchPage(x, n);
  detail::FetchPage(x, 12);
  EXPECT_FALSE(Holds(x, 1));  // the first page was the victim
  EXPECT_TRUE(Holds(x, 2));

  KeyFilesInit();
  IndexFile y;
  OpenIndex(y, Files(), "L.NX1", 16, 0);
  for (int n = 1; n <= 11; ++n) detail::FetchPage(y, n);
  detail::FetchPage(y, 1);  // touched again: the second page is now the oldest
  detail::FetchPage(y, 12);
  EXPECT_TRUE(Holds(y, 1));
  EXPECT_FALSE(Holds(y, 2));
  EXPECT_EQ(KeyOf(detail::SlotImage(detail::FetchPage(y, 12)), 1), "P12");
}

TEST_F(PageStackTest, PagesAreExpandedInMemoryAndCompactedOnDisk) {
  WritePages("S.NX1", 10, 12);
  IndexFile x;
  OpenIndex(x, Files(), "S.NX1", 10, 0);
  std::uint8_t* image = detail::SlotImage(detail::FetchPage(x, 1));
  EXPECT_EQ(KeyOf(image, 1), "P1");
  platform::StoreI32(detail::Item(image, 2) + detail::kItemDataRef, 77);  // item 2 in memory layout
  detail::SetItemCount(image, 2);
  detail::MarkDirty(detail::FetchPage(x, 1));
  for (int n = 2; n <= 12; ++n) detail::FetchPage(x, n);  // evicts page 1, written back
  const auto& bytes = fs_.Contents("S.NX1");
  EXPECT_EQ(bytes.size(), 13u * 423);
  const std::uint8_t* disk = bytes.data() + 423;
  EXPECT_EQ(disk[0], 2);
  EXPECT_EQ(platform::LoadI32(disk + 5 + 19), 77);  // item 2 at 5 + (KeyLen + 9)
  EXPECT_EQ(KeyOf(detail::SlotImage(detail::FetchPage(x, 1)), 1), "P1");
}

TEST_F(PageStackTest, IndexFilesNeverShareSlotsAndCloseWritesOnlyItsOwn) {
  WritePages("A.NX1", 16, 3);
  WritePages("B.NX1", 16, 3);
  FaultFileSystem faults(fs_);
  UseFileSystem(faults);
  IndexFile a;
  IndexFile b;
  OpenIndex(a, Files(), "A.NX1", 16, 0);
  OpenIndex(b, Files(), "B.NX1", 16, 0);
  const int sa = detail::FetchPage(a, 2);
  const int sb = detail::FetchPage(b, 2);
  EXPECT_NE(sa, sb);
  EXPECT_EQ(KeyOf(detail::SlotImage(sa), 1), "P2");
  platform::StoreI32(detail::Item(detail::SlotImage(sa), 1), 500);
  platform::StoreI32(detail::Item(detail::SlotImage(sb), 1), 600);
  detail::MarkDirty(sa);
  detail::MarkDirty(sb);
  faults.ResetCounts();
  a.Root = 2;
  CloseIndex(a);
  EXPECT_EQ(faults.Count().writes, 2);  // page 2 of A and A's header
  EXPECT_EQ(I32At("A.NX1", 555 * 2 + 5), 500);
  EXPECT_EQ(I32At("B.NX1", 555 * 2 + 5), 2);  // B's change is still in the stack
  EXPECT_TRUE(Holds(b, 2));
  CloseIndex(b);
  EXPECT_EQ(I32At("B.NX1", 555 * 2 + 5), 600);
}

TEST_F(PageStackTest, ReleasedPageIsTheNextNewPage) {
  WritePages("R.NX1", 16, 3);
  IndexFile x;
  OpenIndex(x, Files(), "R.NX1", 16, 0);
  detail::ReleasePage(detail::FetchPage(x, 3));
  detail::ReleasePage(detail::FetchPage(x, 1));
  std::int32_t page = 0;
  detail::NewPage(x, page);
  EXPECT_EQ(page, 1);
  detail::NewPage(x, page);
  EXPECT_EQ(page, 3);
  detail::NewPage(x, page);
  EXPECT_EQ(page, 4);
  CloseIndex(x);
}

}  // namespace
}  // namespace keyfiles_test

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class StackOrderTest : public KeyFilesTest {
 protected:
  // The pages of the three most recently used slots, oldest first; a freed
  // slot shows as -1.
  static std::vector<std::int32_t> Tail() {
    std::vector<std::int32_t> pages;
    for (int i = PageStackSlots - 3; i < PageStackSlots; ++i) {
      const int slot = detail::StackOrderAt(i);
      pages.push_back(detail::ViewSlot(slot).owner != nullptr ? detail::ViewSlot(slot).page : -1);
    }
    return pages;
  }
  static std::string Key(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "K%03d", i);
    return buf;
  }
};

// A new page takes the least recently used slot and keeps the bytes it held,
// which reach the file as the stale item places: the order in which pages
// are fetched decides those bytes, so it follows the algorithm's fetches
// exactly.
TEST_F(StackOrderTest, FetchesOfSplitPredecessorAndLeftMergeLeaveTheOrderOfTheirSteps) {
  IndexFile x;
  MakeIndex(x, Files(), "D.NX1", 16, 0);
  for (int i = 1; i <= 23; ++i) {
    std::string key = Key(i);
    AddKey(x, i, key);
  }
  // The leaf P (page 1) is fetched, then its new right half N (2), then the
  // new root (3).
  EXPECT_EQ(Tail(), (std::vector<std::int32_t>{1, 2, 3}));
  std::string key = "K0115";
  AddKey(x, 99, key);
  EXPECT_EQ(Tail(), (std::vector<std::int32_t>{2, 3, 1}));

  // K012 sits in the root: the leaf holding its predecessor (1) is fetched,
  // then the root (3) to take it; page 1 keeps 11 items, so no repair.
  DataRef ref = 0;
  key = "K012";
  DeleteKey(x, ref, key);
  EXPECT_EQ(Tail(), (std::vector<std::int32_t>{2, 1, 3}));

  // K023 leaves the last child (2) with 10 items: only its left sibling (1)
  // is fetched for the merge; page 2 and then the emptied root are released.
  key = "K023";
  DeleteKey(x, ref, key);
  EXPECT_EQ(Tail(), (std::vector<std::int32_t>{-1, 1, -1}));
  CloseIndex(x);
}

}  // namespace
}  // namespace keyfiles_test

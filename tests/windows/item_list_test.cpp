// The ring of items and its stream form: count, item size, items in ring
// order from the current node.
#include "windows/item_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/windows/memory_file_system.h"
#include "windows/file_stream.h"

namespace {

using windows::FileStream;
using windows::ItemList;
using windowstest::MemoryFileSystem;

// Checks ItemList as a circular list with one current node, first through its links and then
// through the bytes that Store writes and Load reads back. Fill builds small numbered lists,
// RingFromCurrent reads one by walking the ring, and Stored captures the stream form from memory.
// Damaged or missing input must still give a usable list, which leans on FileStream delivering
// zeros once it fails. The last test looks at the nodes themselves, to see which ones are reused
// after Clear.
constexpr char kPath[] = "/list.dat";

// A list of one-byte items 1..n, with item 1 current.
void Fill(ItemList& list, int n) {
  // Set before the first Insert, because the size decides how much room a new node gets.
  list.ItemSize = 1;
  for (int i = 1; i <= n; ++i) {
    list.Insert();
    list.CurrentItem()[0] = static_cast<std::uint8_t>(i);
  }
  // Each Insert makes the new node current, so the loop ends on item n, and one step on wraps
  // round to item 1.
  list.Next();
}

// Takes exactly Count steps, a full circle, so the list is back on the node it started from. Only
// the first byte of an item is read, so items need at least one byte.
std::vector<int> RingFromCurrent(ItemList& list) {
  std::vector<int> items;
  for (int i = 0; i < list.Count; ++i) {
    items.push_back(list.CurrentItem()[0]);
    list.Next();
  }
  return items;
}

std::vector<std::uint8_t> Stored(ItemList& list) {
  MemoryFileSystem fs;
  {
    // The inner scope destroys the stream before the bytes are fetched; a short list would
    // otherwise still sit in its 1024-byte buffer.
    FileStream stream(fs, kPath, FileStream::ModeCreate, 1024);
    list.Store(stream);
  }
  return fs.Bytes(kPath);
}

TEST(ItemListTest, InsertLinksAfterCurrentAndDeleteMakesThePreviousCurrent) {
  ItemList list;
  Fill(list, 3);
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(RingFromCurrent(list), (std::vector<int>{1, 2, 3}));
  list.Prev();
  EXPECT_EQ(list.CurrentItem()[0], 3);
  list.Next();  // back on item 1
  // Goes once round the ring and checks that each forward link has its matching backward link,
  // including the one from the last node to the first.
  for (windows::ItemNode* node = list.Current;;) {
    EXPECT_EQ(node->Next->Prev, node);
    node = node->Next;
    if (node == list.Current) break;
  }
  list.Delete();  // the first of three: the last becomes current
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.CurrentItem()[0], 3);
  EXPECT_EQ(RingFromCurrent(list), (std::vector<int>{3, 2}));
}

TEST(ItemListTest, DeletingTheOnlyNodeEmptiesTheList) {
  ItemList list;
  Fill(list, 1);
  EXPECT_EQ(list.Current->Next, list.Current);
  EXPECT_EQ(list.Current->Prev, list.Current);
  list.Delete();
  EXPECT_EQ(list.Current, nullptr);
  EXPECT_EQ(list.Count, 0);
  list.Next();  // nothing happens on an empty list
  list.Prev();
  list.Delete();
  EXPECT_EQ(list.Count, 0);
}

TEST(ItemListTest, EmptyListStoresFourBytesAndLoadsEmpty) {
  ItemList list;
  list.ItemSize = 102;
  // Two 16-bit values, low byte first: a count of 0, then the item size 102, which is kept even
  // without items.
  EXPECT_EQ(Stored(list), (std::vector<std::uint8_t>{0, 0, 102, 0}));

  MemoryFileSystem fs;
  fs.Put(kPath, {0, 0, 102, 0});
  FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
  ItemList loaded(stream);
  EXPECT_EQ(loaded.Count, 0);
  EXPECT_EQ(loaded.Current, nullptr);
  EXPECT_EQ(loaded.ItemSize, 102);
  EXPECT_EQ(stream.Status(), 0);
}

TEST(ItemListTest, StoreWritesRingOrderFromCurrentAndComesBack) {
  ItemList list;
  Fill(list, 5);
  list.Next();
  list.Next();  // item 3 current
  // Count 5, item size 1, then the items from 3 on, wrapping after 5 to 1 and 2. Store ends where
  // it began, so item 3 is still current.
  EXPECT_EQ(Stored(list), (std::vector<std::uint8_t>{5, 0, 1, 0, 3, 4, 5, 1, 2}));
  EXPECT_EQ(list.CurrentItem()[0], 3);
}

TEST(ItemListTest, LoadTakesTheStoredItemSizeAndMakesTheFirstItemCurrent) {
  MemoryFileSystem fs;
  fs.Put(kPath, {3, 0, 2, 0, 'a', 'A', 'b', 'B', 'c', 'C'});
  FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
  ItemList list;
  list.ItemSize = 81;
  list.Load(stream);
  EXPECT_EQ(list.ItemSize, 2);
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(list.CurrentItem()[0], 'a');
  // Stepping back from the first item wraps to the last, "cC", whose second byte is checked.
  list.Prev();
  EXPECT_EQ(list.CurrentItem()[1], 'C');
}

// The count and item size are what the list must hold after loading, not what the header claims;
// firstBytes has the first byte of each item that survives.
struct DamagedList {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int count;
  int itemSize;
  std::vector<int> firstBytes;
};

TEST(ItemListTest, DamagedStreamsYieldOnlyTheItemsThatAreThere) {
  // The count is signed, so FF FF is -1 and gives no items, while the same bytes as an item size
  // mean 65535. In the cut-short case five bytes follow the header: two whole items of 2 bytes,
  // and a fifth byte that is dropped. Items of size zero need no bytes, so their count of 3
  // stands.
  const DamagedList cases[] = {
      {"negative count", {0xFF, 0xFF, 1, 0, 7, 8}, 0, 1, {}},
      {"count beyond the file", {5, 0, 1, 0, 7, 8}, 2, 1, {7, 8}},
      {"last item cut short", {3, 0, 2, 0, 7, 7, 8, 8, 9}, 2, 2, {7, 8}},
      {"huge count and size", {0xFF, 0x7F, 0xFF, 0xFF, 1, 2, 3}, 0, 0xFFFF, {}},
      {"no header at all", {1}, 0, 0, {}},
      {"item size zero", {3, 0, 0, 0}, 3, 0, {}},
  };
  for (const DamagedList& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.Put(kPath, c.bytes);
    FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
    ItemList list(stream);
    EXPECT_EQ(list.Count, c.count);
    EXPECT_EQ(list.ItemSize, c.itemSize);
    // Items of size zero have no first byte to read.
    if (c.itemSize > 0) {
      std::vector<int> firsts;
      for (int i = 0; i < list.Count; ++i, list.Next()) firsts.push_back(list.CurrentItem()[0]);
      EXPECT_EQ(firsts, c.firstBytes);
    }
  }
}

TEST(ItemListTest, LoadFromAFailedStreamIsEmptyWithItemSizeZero) {
  MemoryFileSystem fs;
  FileStream stream(fs, "/missing", FileStream::ModeOpen, 1024);
  ItemList list;
  list.ItemSize = 81;
  list.Load(stream);
  EXPECT_EQ(list.Count, 0);
  // The failed stream delivers a header of zeros, which replaces the 81 set before.
  EXPECT_EQ(list.ItemSize, 0);
  EXPECT_EQ(list.Current, nullptr);
}

}  // namespace

namespace windows {
namespace {

// Nodes come from blocks and a deleted node serves the next Insert: a list
// emptied and filled again reuses its nodes, zeroed; a node of another
// item size is never handed out for the new size.
TEST(ItemListNodesTest, EmptiedListReusesItsNodesZeroedAndNeverOfAnotherSize) {
  ItemList list;
  list.ItemSize = 60;
  std::vector<ItemNode*> first;
  for (int i = 0; i < 40; ++i) {
    list.Insert();
    // Dirties each item, so a reused node that was not zeroed would be caught below.
    std::memset(list.CurrentItem(), 0xAB, 60);
    first.push_back(list.Current);
  }
  list.Clear();
  EXPECT_EQ(list.Count, 0);
  for (int i = 0; i < 40; ++i) {
    list.Insert();
    EXPECT_NE(std::find(first.begin(), first.end(), list.Current), first.end()) << i;
    for (int b = 0; b < 60; ++b) ASSERT_EQ(list.CurrentItem()[b], 0) << i;
  }
  // A size change while items live: the old nodes are not reused for the
  // larger items.
  list.ItemSize = 228;
  list.Insert();
  std::memset(list.CurrentItem(), 0xCD, 228);
  list.Clear();
  // Clear gave back 40 nodes made for 60 bytes and one for 228. Fifty inserts are more than all of
  // these, so handing out a small node would show in its Capacity.
  for (int i = 0; i < 50; ++i) {
    list.Insert();
    EXPECT_GE(list.Current->Capacity, 228) << i;
    std::memset(list.CurrentItem(), 0xEF, 228);
  }
  EXPECT_EQ(list.Count, 50);
}

// Clear gives the blocks back whole and the next fill carves them again
// with the stride of its own item size: whatever the sizes and counts of
// the fills before, every live item keeps its own bytes (no two overlap)
// and the ring holds them in order.
TEST(ItemListNodesTest, RefillsAfterClearKeepEveryItemWhole) {
  struct Fill {
    std::uint16_t itemSize;
    int count;
  };
  const Fill fills[] = {{228, 100}, {228, 100}, {16, 700}, {500, 60}, {1, 3000}, {228, 0}, {228, 1500}, {60, 40}};
  ItemList list;
  for (const Fill& fill : fills) {
    list.Clear();
    ASSERT_EQ(list.Count, 0);
    ASSERT_EQ(list.Current, nullptr);
    list.ItemSize = fill.itemSize;
    for (int i = 0; i < fill.count; ++i) {
      list.Insert();
      for (std::uint16_t b = 0; b < fill.itemSize; ++b) ASSERT_EQ(list.CurrentItem()[b], 0) << fill.itemSize;
      std::memset(list.CurrentItem(), static_cast<int>(i % 251) + 1, fill.itemSize);
    }
    ASSERT_EQ(list.Count, fill.count);
    list.Next();  // from the last inserted to the first
    for (int i = 0; i < fill.count; ++i) {
      const std::uint8_t expected = static_cast<std::uint8_t>(i % 251 + 1);
      for (std::uint16_t b = 0; b < fill.itemSize; ++b)
        ASSERT_EQ(list.CurrentItem()[b], expected) << "size " << fill.itemSize << " item " << i << " byte " << b;
      list.Next();
    }
  }
}

// InsertCopy on reused nodes: the bytes given, then zeros to the item's
// end (never what the node held before), the ring as Insert makes it.
TEST(ItemListNodesTest, InsertCopyTakesTheBytesGivenAndZerosTheRest) {
  ItemList list;
  list.ItemSize = 8;
  for (int i = 0; i < 20; ++i) {
    list.Insert();
    std::memset(list.CurrentItem(), 0xAB, 8);
  }
  list.Clear();
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    std::size_t size;
    std::vector<std::uint8_t> item;
  };
  const Case cases[] = {{8, {1, 2, 3, 4, 5, 6, 7, 8}},
                        {9, {1, 2, 3, 4, 5, 6, 7, 8}},  // no more than ItemSize
                        {5, {1, 2, 3, 4, 5, 0, 0, 0}},
                        {0, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) list.InsertCopy(bytes, c.size);
  ASSERT_EQ(list.Count, 4);
  list.Next();
  for (const Case& c : cases) {
    EXPECT_EQ(std::vector<std::uint8_t>(list.CurrentItem(), list.CurrentItem() + 8), c.item) << c.size;
    list.Next();
  }
}

}  // namespace
}  // namespace windows

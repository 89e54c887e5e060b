#include "keyfiles/index_file.h"

#include <algorithm>

#include "keyfiles/checker.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class IndexFileTest : public KeyFilesTest {
 protected:
  // The key is taken by value because AddKey needs a variable it can cut in place; callers can
  // thus pass literals.
  void Add(IndexFile& x, DataRef ref, std::string key, bool expectOk = true) {
    AddKey(x, ref, key);
    EXPECT_EQ(CallOK(), expectOk) << key;
  }
  std::vector<std::pair<std::string, DataRef>> Forward(IndexFile& x) {
    std::vector<std::pair<std::string, DataRef>> out;
    ResetKeyPos(x);
    std::string key;
    DataRef ref = 0;
    for (NextKey(x, ref, key); CallOK(); NextKey(x, ref, key)) out.emplace_back(key, ref);
    return out;
  }
  static std::string Key(int i) {
    char buf[8];
    // Zero padding makes byte order match number order: K0009 sorts before K0010, while K9 would
    // sort after K10.
    std::snprintf(buf, sizeof buf, "K%04d", i);
    return buf;
  }
};

TEST_F(IndexFileTest, EmptyIndexHasNoEntriesAndLeavesTheOutputsAlone) {
  IndexFile x;
  MakeIndex(x, Files(), "E.NX1", 16, 0);
  ASSERT_TRUE(CallOK());
  std::string key = "untouched";
  DataRef ref = 42;
  NextKey(x, ref, key);
  EXPECT_FALSE(CallOK());
  PrevKey(x, ref, key);
  EXPECT_FALSE(CallOK());
  EXPECT_EQ(key, "untouched");
  EXPECT_EQ(ref, 42);
  CloseIndex(x);
  EXPECT_EQ(fs_.Contents("E.NX1").size(), 555u);
}

TEST_F(IndexFileTest, WalksInKeyOrderBothWaysAndMixed) {
  IndexFile x;
  MakeIndex(x, Files(), "U.NX1", 16, 0);
  Add(x, 1, "N");
  Add(x, 2, "K");
  Add(x, 3, "P");
  std::string key;
  DataRef ref = 0;
  for (const char* want : {"K", "N", "P"}) {
    NextKey(x, ref, key);
    ASSERT_TRUE(CallOK());
    EXPECT_EQ(key, want);
  }
  NextKey(x, ref, key);
  EXPECT_FALSE(CallOK());
  NextKey(x, ref, key);
  EXPECT_TRUE(CallOK());
  EXPECT_EQ(key, "K");
  ResetKeyPos(x);
  PrevKey(x, ref, key);
  EXPECT_EQ(key, "P");
  EXPECT_EQ(ref, 3);
  PrevKey(x, ref, key);
  EXPECT_EQ(key, "N");
  NextKey(x, ref, key);
  EXPECT_EQ(key, "P");
  CloseIndex(x);
}

TEST_F(IndexFileTest, KeyOrderIsRawBytesShorterFirst) {
  IndexFile x;
  MakeIndex(x, Files(), "O.NX1", 16, 0);
  for (std::string k : {"AC", "abc", "ABC", "AB", "\xE9", "B"}) Add(x, 1, k);
  std::vector<std::string> keys;
  for (auto& e : Forward(x)) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"AB", "ABC", "AC", "B", "abc", "\xE9"}));
  CloseIndex(x);
}

TEST_F(IndexFileTest, UniqueAndDuplicateEntries) {
  IndexFile u;
  MakeIndex(u, Files(), "U.NX1", 16, 0);
  Add(u, 5, "SAME");
  Add(u, 6, "SAME", false);
  ASSERT_EQ(Forward(u).size(), 1u);
  // DeleteKey on a unique index gives back the stored reference.
  DataRef ref = 999;
  std::string key = "SAME";
  DeleteKey(u, ref, key);
  EXPECT_TRUE(CallOK());
  EXPECT_EQ(ref, 5);
  DeleteKey(u, ref, key);
  EXPECT_FALSE(CallOK());
  CloseIndex(u);

  IndexFile d;
  MakeIndex(d, Files(), "D.NX1", 16, 1);
  Add(d, 7, "X");
  Add(d, 3, "X");
  Add(d, 7, "X", false);
  EXPECT_EQ(Forward(d), (std::vector<std::pair<std::string, DataRef>>{{"X", 3}, {"X", 7}}));
  ref = 3;
  key = "X";
  DeleteKey(d, ref, key);
  EXPECT_TRUE(CallOK());
  EXPECT_EQ(Forward(d), (std::vector<std::pair<std::string, DataRef>>{{"X", 7}}));
  CloseIndex(d);
}

TEST_F(IndexFileTest, LongKeysAreCutInPlace) {
  IndexFile x;
  MakeIndex(x, Files(), "C.NX1", 16, 0);
  std::string key = "ABCDEFGHIJKLMNOPQ";  // 17
  AddKey(x, 1, key);
  EXPECT_EQ(key, "ABCDEFGHIJKLMNOP");
  std::string other = "ABCDEFGHIJKLMNOPZ";
  AddKey(x, 2, other);
  EXPECT_FALSE(CallOK());  // the same first 16 characters
  EXPECT_EQ(Forward(x), (std::vector<std::pair<std::string, DataRef>>{{"ABCDEFGHIJKLMNOP", 1}}));
  CloseIndex(x);
}

TEST_F(IndexFileTest, TheTwentyThirdEntrySplitsTheRoot) {
  IndexFile x;
  MakeIndex(x, Files(), "S.NX1", 16, 0);
  for (int i = 1; i <= 22; ++i) Add(x, i, Key(i));
  EXPECT_EQ(x.Root, 1);
  Add(x, 23, Key(23));
  CloseIndex(x);
  const auto& bytes = fs_.Contents("S.NX1");
  ASSERT_EQ(bytes.size(), 4u * 555);
  EXPECT_EQ(I32At("S.NX1", 8), 3);  // RootRef
  auto page = [&](int n) { return bytes.data() + 555 * n; };
  auto itemKey = [&](int n, int i) {
    const std::uint8_t* item = page(n) + 5 + 25 * (i - 1);
    return std::string(reinterpret_cast<const char*>(item + 9), item[8]);
  };
  EXPECT_EQ(page(3)[0], 1);
  EXPECT_EQ(platform::LoadI32(page(3) + 1), 1);      // LeftRef: the old root
  EXPECT_EQ(platform::LoadI32(page(3) + 5), 12);     // DataRef of the 12th entry
  EXPECT_EQ(platform::LoadI32(page(3) + 9), 2);      // RightRef: the new page
  EXPECT_EQ(itemKey(3, 1), Key(12));
  EXPECT_EQ(page(1)[0], 11);
  EXPECT_EQ(page(2)[0], 11);
  EXPECT_EQ(itemKey(1, 11), Key(11));
  EXPECT_EQ(itemKey(2, 1), Key(13));
  EXPECT_EQ(itemKey(2, 11), Key(23));
  std::string problem;
  EXPECT_TRUE(CheckIndex(Files(), "S.NX1", 16, false, &problem)) << problem;
}

TEST_F(IndexFileTest, CompactPagesForShortKeys) {
  IndexFile x;
  MakeIndex(x, Files(), "T.NX1", 10, 0);
  Add(x, 7, "ABC");
  CloseIndex(x);
  const auto& bytes = fs_.Contents("T.NX1");
  ASSERT_EQ(bytes.size(), 2u * 423);
  const std::uint8_t* page = bytes.data() + 423;
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(platform::LoadI32(page + 1), 0);
  EXPECT_EQ(platform::LoadI32(page + 5), 7);
  EXPECT_EQ(platform::LoadI32(page + 9), 0);
  EXPECT_EQ(page[13], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page + 14), 3), "ABC");
}

TEST_F(IndexFileTest, OpenWithAnotherKeyLengthIsFatal) {
  IndexFile x;
  MakeIndex(x, Files(), "T.NX1", 10, 0);
  CloseIndex(x);  // 423 bytes: the 555-byte header read fails first
  EXPECT_EQ(ExpectFatal([&] { OpenIndex(x, Files(), "T.NX1", 16, 0); }), 100);
  EXPECT_EQ(ReportLines()[4], "Record: 0");
  KeyFilesInit();
  MakeIndex(x, Files(), "T.NX1", 10, 0);
  Add(x, 1, "A");
  CloseIndex(x);  // 846 bytes
  EXPECT_EQ(ExpectFatal([&] { OpenIndex(x, Files(), "T.NX1", 16, 0); }), 1004);
  EXPECT_EQ(ReportLines()[1], "Error 1004: Index File created with different key or page size");
  KeyFilesInit();
  EXPECT_EQ(ExpectFatal([&] { OpenIndex(x, Files(), "T.NX1", 17, 0); }), 1002);
  KeyFilesInit();
  EXPECT_EQ(ExpectFatal([&] { MakeIndex(x, Files(), "N.NX1", 17, 0); }), 1002);
  KeyFilesInit();
  OpenIndex(x, Files(), "NONE.NX1", 16, 0);
  EXPECT_FALSE(CallOK());
  fs_.SetReadOnly(true);
  EXPECT_EQ(ExpectFatal([&] { MakeIndex(x, Files(), "N.NX1", 16, 0); }), platform::dos::kAccessDenied);
}

TEST_F(IndexFileTest, InnerEntryIsReplacedByItsPredecessor) {
  IndexFile x;
  MakeIndex(x, Files(), "P.NX1", 16, 0);
  for (int i = 1; i <= 23; ++i) Add(x, i, Key(i));
  // Root page 3 holds entry 12; removing it promotes entry 11 from the left leaf,
  // which then holds 10 items and merges with its sibling; the tree shrinks.
  DataRef ref = 0;
  std::string key = Key(12);
  DeleteKey(x, ref, key);
  ASSERT_TRUE(CallOK());
  EXPECT_EQ(ref, 12);
  std::string problem;
  EXPECT_TRUE(CheckOpenIndex(x, &problem)) << problem;
  EXPECT_EQ(x.Root, 1);
  EXPECT_EQ(Forward(x).size(), 22u);
  EXPECT_EQ(Forward(x)[10].first, Key(11));
  EXPECT_EQ(Forward(x)[11].first, Key(13));
  CloseIndex(x);
}

TEST_F(IndexFileTest, PredecessorWithoutMergeStaysInTheRoot) {
  IndexFile x;
  MakeIndex(x, Files(), "Q.NX1", 16, 0);
  for (int i = 1; i <= 23; ++i) Add(x, i * 2, Key(i * 2));
  Add(x, 1, Key(1));  // left leaf now holds 12
  DataRef ref = 0;
  std::string key = Key(24);  // the root's entry
  DeleteKey(x, ref, key);
  ASSERT_TRUE(CallOK());
  std::string problem;
  ASSERT_TRUE(CheckOpenIndex(x, &problem)) << problem;
  // The root's entry is now the one just before 24 in key order.
  CloseIndex(x);
  const std::uint8_t* root = fs_.Contents("Q.NX1").data() + 555 * I32At("Q.NX1", 8);
  EXPECT_EQ(root[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 5 + 9), root[5 + 8]), Key(22));
}

TEST_F(IndexFileTest, EmptyingReleasesEveryPageAndReusesThemNewestFirst) {
  IndexFile x;
  MakeIndex(x, Files(), "R.NX1", 16, 1);
  for (int i = 1; i <= 100; ++i) Add(x, i, Key(i % 37));
  for (int i = 1; i <= 100; ++i) {
    DataRef ref = i;
    std::string key = Key(i % 37);
    DeleteKey(x, ref, key);
    ASSERT_TRUE(CallOK()) << i;
  }
  EXPECT_EQ(x.Root, 0);
  const DataRef lastReleased = x.data.FreeHead;
  const std::int32_t pages = x.data.RecCount - 1;
  EXPECT_EQ(x.data.FreeCount, pages);
  CloseIndex(x);
  EXPECT_EQ(I32At("R.NX1", 8), 0);
  EXPECT_EQ(I32At("R.NX1", 4), pages);
  std::string problem;
  EXPECT_TRUE(CheckIndex(Files(), "R.NX1", 16, true, &problem)) << problem;
  OpenIndex(x, Files(), "R.NX1", 16, 1);
  Add(x, 1, "AGAIN");
  EXPECT_EQ(x.Root, lastReleased);
  CloseIndex(x);
}

TEST_F(IndexFileTest, HandleThatDiesOpenDropsItsPages) {
  {
    IndexFile x;
    MakeIndex(x, Files(), "G.NX1", 16, 0);
    Add(x, 1, "A");
  }
  IndexFile y;  // may sit where x was
  OpenIndex(y, Files(), "G.NX1", 16, 0);
  ASSERT_TRUE(CallOK());
  EXPECT_EQ(Forward(y).size(), 0u);  // x never wrote its page or root
  CloseIndex(y);
}

}  // namespace
}  // namespace keyfiles_test

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class RefusedOpenTest : public KeyFilesTest {};

// A refused open leaves its platform code for the caller to read, but the
// work on files that did open goes on: closing the data file and walking
// another index must not report that code as their own failure.
TEST_F(RefusedOpenTest, TheCodeOfARefusedOpenDoesNotStopLaterWork) {
  DataFile data;
  MakeFile(data, Files(), "M.DAT", 224);
  IndexFile other;
  MakeIndex(other, Files(), "O.NX1", 16, 1);
  std::string key = "A";
  AddKey(other, 1, key);
  CloseIndex(other);
  OpenIndex(other, Files(), "O.NX1", 16, 1);
  ASSERT_TRUE(CallOK());

  IndexFile missing;
  OpenIndex(missing, Files(), "MISSING.NX1", 16, 1);
  EXPECT_FALSE(CallOK());
  EXPECT_EQ(StatusCode(), platform::dos::kFileNotFound);

  DataRef ref = 0;
  std::string found;
  ResetKeyPos(other);
  EXPECT_NO_THROW(NextKey(other, ref, found));
  EXPECT_EQ(found, "A");
  EXPECT_NO_THROW(CloseIndex(other));
  EXPECT_NO_THROW(CloseFile(data));
}

}  // namespace
}  // namespace keyfiles_test

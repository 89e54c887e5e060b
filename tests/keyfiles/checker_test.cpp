/*
 * Runs the index and data file checkers over small files the engine has written, both whole and
 * with single bytes or links overwritten. The in-memory tests close a file before damaging it, so
 * the engine has no later write to put over the change. Verdicts are compared with the description
 * of the problem where the kind of damage matters. The last test takes the same checks to real
 * files, with duplicate keys in the index.
 */
#include "keyfiles/checker.h"

#include <filesystem>

#include "tests/keyfiles/keyfiles_fixture.h"
#include "tests/support/temp_dir.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

class CheckerTest : public KeyFilesTest {
 protected:
  // Root page 3 over leaves 1 and 2 (11 items each), key length 16.
  void MakeTree() {
    IndexFile x;
    MakeIndex(x, Files(), "C.NX1", 16, 0);
    // The 23rd key overflows a page of 22 items: K100 to K110 stay in leaf 1, K111 moves up into
    // the root and K112 to K122 go to leaf 2.
    for (int i = 0; i < 23; ++i) {
      std::string k = "K" + std::to_string(100 + i);
      AddKey(x, i + 1, k);
    }
    CloseIndex(x);
  }
  // Page 0 is the header. A page is 1 count byte, a 4-byte first child and 22 items of 25 bytes
  // (record number, child, length byte, 16 characters): 555 in all. Fetch the pointer anew after a
  // resize, which can move the buffer.
  std::uint8_t* Page(int n) { return fs_.Contents("C.NX1").data() + 555 * n; }
};

TEST_F(CheckerTest, FindsEachBrokenInvariant) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* problem;  // the start of the description
  };
  // 5 + 25 * 3 + 9 is the first character of the fourth key: K103 turns into Z103, which sorts
  // after K104. Page(3) + 9 is the child right of the root's only item.
  const Case cases[] = {
      {"intact", [] {}, ""},
      {"keys out of order", [this] { Page(1)[5 + 25 * 3 + 9] = 'Z'; }, "entries out of order"},
      {"underfull leaf", [this] { Page(2)[0] = 10; }, "page 2 holds 10 items"},
      {"leaf with a child", [this] { platform::StoreI32(Page(1) + 9, 2); }, "page 1 mixes leaf"},
      {"page reached twice", [this] { platform::StoreI32(Page(3) + 9, 1); }, "page 1 is reached twice"},
      {"page lost", [this] { fs_.Contents("C.NX1").resize(555 * 5, 0); }, "record 4 is neither"},
      {"free page in the tree",
       [this] {
         // Page 2 becomes a free chain of one (head 2, count 1, link -1) while the root still
         // points at it.
         platform::StoreI32(fs_.Contents("C.NX1").data(), 2);
         platform::StoreI32(fs_.Contents("C.NX1").data() + 4, 1);
         platform::StoreI32(Page(2), -1);
       },
       "page 2 is both free"},
      {"free chain too short", [this] { platform::StoreI32(fs_.Contents("C.NX1").data() + 4, 3); }, "free chain has 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTree();
    c.damage();
    std::string problem;
    const bool ok = CheckIndex(Files(), "C.NX1", 16, false, &problem);
    EXPECT_EQ(ok, std::string(c.problem).empty());
    // rfind at position 0 matches only a prefix.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
  }
}

TEST_F(CheckerTest, DataFileChains) {
  DataFile f;
  MakeFile(f, Files(), "C.DAT", 16);
  auto rec = Record(16, 1);
  DataRef r = 0;
  for (int i = 0; i < 4; ++i) AddRec(f, r, rec.data());
  // A deleted record goes to the front, so the chain becomes 1 -> 3 -> -1.
  DeleteRec(f, 3);
  DeleteRec(f, 1);
  std::string problem;
  EXPECT_TRUE(CheckOpenDataFile(f, &problem)) << problem;
  CloseFile(f);
  EXPECT_TRUE(CheckDataFile(Files(), "C.DAT", 16, &problem)) << problem;
  platform::StoreI32(fs_.Contents("C.DAT").data() + 48, 1);  // 3 -> 1: a loop
  EXPECT_FALSE(CheckDataFile(Files(), "C.DAT", 16, &problem));
  EXPECT_EQ(problem, "free chain loops at record 1");
  EXPECT_FALSE(CheckDataFile(Files(), "C.DAT", 20, &problem));
  fs_.Contents("C.DAT").push_back(0);
  EXPECT_FALSE(CheckDataFile(Files(), "C.DAT", 16, &problem));
}

// The same files through the real file system of the machine.
TEST_F(CheckerTest, RoundTripThroughPosixFiles) {
  UseFileSystem(platform::FileSystem::Posix());
  // Named from inside it: the engine keeps file names of up to 66 characters.
  const testsupport::TempDir entered(testsupport::TempDir::Use::kEntered);
  const std::filesystem::path dir = entered.Path();
  const std::string dat = (dir / "MESSAGE.DAT").string();
  const std::string nx1 = (dir / "MESSAGE.NX1").string();
  {
    DataFile f;
    IndexFile x;
    MakeFile(f, Files(), dat, 224);
    MakeIndex(x, Files(), nx1, 16, 1);
    auto rec = Record(224, 'M');
    for (int i = 0; i < 300; ++i) {
      DataRef r = 0;
      AddRec(f, r, rec.data());
      // Two records share each key: i = 298 and 299 both give 91.02.2710149.
      std::string key = "91.02.27" + std::to_string(10000 + i / 2);
      AddKey(x, r, key);
    }
    FlushFile(f);
    CloseIndex(x);
    CloseFile(f);
  }
  std::string problem;
  EXPECT_TRUE(CheckDataFile((dir / "Message.dat").string(), 224, &problem)) << problem;  // case-blind
  EXPECT_TRUE(CheckIndex((dir / "Message.nx1").string(), 16, true, &problem)) << problem;
  IndexFile x;
  OpenIndex(x, (dir / "message.nx1").string(), 16, 1);
  ASSERT_TRUE(CallOK());
  std::string key;
  DataRef ref = 0;
  PrevKey(x, ref, key);
  EXPECT_EQ(ref, 300);  // newest first: equal keys by record number, the higher first
  CloseIndex(x);
}

}  // namespace
}  // namespace keyfiles_test

// Damaged index and data files end in the fatal error report with a code
// that says so, never in a crash, a hang or a wrong walk.
#include "keyfiles/checker.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

// Each test damages the bytes of a closed index and then lets the engine work on it until it gives
// up with a fatal report.
class DamagedFilesTest : public KeyFilesTest {
 protected:
  // A two-level index of key length 16 (root page 3, leaves 1 and 2).
  void MakeTree(int entries = 30) {
    IndexFile x;
    MakeIndex(x, Files(), "D.NX1", 16, 0);
    // With the default 30 keys leaf 1 holds 11 items, the root 1 and leaf 2 the other 18.
    for (int i = 0; i < entries; ++i) {
      std::string k = "K" + std::to_string(100 + i);
      AddKey(x, i + 1, k);
    }
    CloseIndex(x);
  }
  std::uint8_t* Page(int n) { return fs_.Contents("D.NX1").data() + 555 * n; }

  // Every operation on the damaged file: walks both ways, adds, deletes.
  int Exercise() {
    return ExpectFatal([&] {
      IndexFile x;
      OpenIndex(x, Files(), "D.NX1", 16, 0);
      std::string key;
      DataRef ref = 0;
      // The bound keeps a cyclic tree from hanging the test; on a sound one CallOK turns false
      // after the last key.
      for (int i = 0; i < 100000; ++i) {
        NextKey(x, ref, key);
        if (!CallOK()) break;
      }
      for (int i = 0; i < 100000; ++i) {
        PrevKey(x, ref, key);
        if (!CallOK()) break;
      }
      // Keys past those in the tree are not found by DeleteKey, but AddKey still inserts them,
      // which makes the engine take new pages.
      for (int i = 0; i < 60; ++i) {
        std::string k = "K" + std::to_string(100 + i);
        DataRef r = 0;
        DeleteKey(x, r, k);
        AddKey(x, i + 1, k);
      }
      CloseIndex(x);
    });
  }
};

TEST_F(DamagedFilesTest, DamagedIndexPagesAreReported) {
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"root past the end", [this] { platform::StoreI32(fs_.Contents("D.NX1").data() + 8, 40); }},
      {"negative root", [this] { platform::StoreI32(fs_.Contents("D.NX1").data() + 8, -3); }},
      {"child past the end", [this] { platform::StoreI32(Page(3) + 1, 9); }},
      {"child is the header", [this] { platform::StoreI32(Page(3) + 9, 0x7FFFFFFF); }},
      {"item count above 22", [this] { Page(1)[0] = 23; }},
      {"root count 255", [this] { Page(3)[0] = 255; }},
      {"cycle: a leaf points back to the root",
       [this] {
         // Leaf 1 has 11 items and so 12 child links, at offsets 1, 9, 34 and on to 259. All of
         // them name the root, so any way down from this page leads back up.
         for (int i = 0; i <= 11; ++i) platform::StoreI32(Page(1) + (i == 0 ? 1 : 9 + 25 * (i - 1)), 3);
       }},
      {"cycle: the root is its own child", [this] { platform::StoreI32(Page(3) + 1, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended in a fatal error, so the engine's state is reset before it builds
    // another tree.
    KeyFilesInit();
    MakeTree();
    c.damage();
    EXPECT_EQ(Exercise(), codes::kIndexDamaged);
    EXPECT_EQ(ReportLines()[1], "Error 1006: Index file is damaged");
    std::string problem;
    // The checker has to describe the same damage through its return value, without a fatal
    // report.
    EXPECT_FALSE(CheckIndex(Files(), "D.NX1", 16, false, &problem));
  }
}

TEST_F(DamagedFilesTest, ALoopingFreeChainOfAnIndexIsReported) {
  MakeTree(40);
  {
    IndexFile x;
    OpenIndex(x, Files(), "D.NX1", 16, 0);
    // Emptying the tree moves its pages to the free chain, which leaves the walks nothing to
    // visit.
    for (int i = 0; i < 40; ++i) {
      std::string k = "K" + std::to_string(100 + i);
      DataRef r = 0;
      DeleteKey(x, r, k);
    }
    CloseIndex(x);
  }
  std::string problem;
  // The index is whole up to here, so the failures below come from the self-link alone.
  ASSERT_TRUE(CheckIndex(Files(), "D.NX1", 16, false, &problem)) << problem;
  const std::int32_t head = I32At("D.NX1", 0);
  platform::StoreI32(Page(head), head);  // the head links to itself
  EXPECT_FALSE(CheckIndex(Files(), "D.NX1", 16, false, &problem));
  // The damage shows when AddKey takes pages from the free chain, hence the data file's code and
  // not kIndexDamaged.
  EXPECT_EQ(Exercise(), codes::kDataDamaged);
}

}  // namespace
}  // namespace keyfiles_test

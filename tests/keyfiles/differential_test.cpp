// Long random sequences of record and key operations against a simple
// in-memory model, with every tree and free-chain invariant checked after
// each step and the files closed and reopened on the way.
#include <map>
#include <random>
#include <set>

#include "keyfiles/checker.h"
#include "keyfiles/page_stack.h"
#include "tests/keyfiles/keyfiles_fixture.h"

namespace keyfiles_test {
namespace {

using namespace keyfiles;

// The longest key in the configurations is 16 bytes, so a record holding it ends at byte 21 (four
// zero bytes, the length byte, the key) and fits well within 40.
constexpr std::uint16_t kRecLen = 40;
using Entry = std::pair<std::string, DataRef>;

// The model: the set of entries in key order (std::string compares bytes as
// unsigned characters, shorter first), and the position.
struct Model {
  bool dups = false;
  std::set<Entry> entries;
  // Empty means no position: a step forward then starts at the first entry, a step back at the
  // last.
  std::optional<Entry> position;

  // The stored entry equal to (key, ref) under the index's equality.
  std::set<Entry>::iterator FindEqual(const std::string& key, DataRef ref) {
    if (dups) return entries.find({key, ref});
    // Without duplicates the key alone decides and ref is ignored. The smallest possible reference
    // makes lower_bound stop at the key's entry whatever reference is stored with it.
    auto it = entries.lower_bound({key, INT32_MIN});
    return (it != entries.end() && it->first == key) ? it : entries.end();
  }
};

struct Config {
  int keyLen;
  bool dups;
  int alphabet;   // letters used in keys
  int steps;
  // A bias of 1.0 means that no deletions are drawn while growing and no additions afterwards.
  double growBias;  // share of additions while growing
  int checkEvery = 1;   // steps between full checks
  int minLevels = 1;    // the tree must reach this many levels
  bool ascending = false;  // keys in rising order, three entries per key (messages)
};

// The levels of the open tree, following LeftRef from the root.
int TreeLevels(IndexFile& index) {
  int levels = 0;
  for (std::int32_t page = index.Root; page != 0; ++levels) {
    detail::PageImage image{};
    if (!detail::PeekPage(index, page, image)) return -1;
    page = detail::LeftRef(image.data());
  }
  return levels;
}

class DifferentialTest : public KeyFilesTest, public ::testing::WithParamInterface<Config> {
 protected:
  // The assertions leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well. A freshly opened index has no position, hence the reset in the model.
  void OpenAll() {
    OpenFile(data_, Files(), "M.DAT", kRecLen);
    ASSERT_TRUE(CallOK());
    OpenIndex(index_, Files(), "M.NX1", static_cast<std::uint8_t>(cfg_.keyLen), cfg_.dups ? 1 : 0);
    ASSERT_TRUE(CallOK());
    model_.position.reset();
  }
  // The files are closed first because these two checks open them by name and judge what was
  // stored, unlike CheckAll, which looks at the open files.
  void CloseAll() {
    CloseIndex(index_);
    CloseFile(data_);
    std::string problem;
    ASSERT_TRUE(CheckIndex(Files(), "M.NX1", cfg_.keyLen, cfg_.dups, &problem)) << problem;
    ASSERT_TRUE(CheckDataFile(Files(), "M.DAT", kRecLen, &problem)) << problem;
  }

  std::string NewKey() {
    if (!cfg_.ascending) return RandomKey();
    const int n = counter_++ / 3;
    std::string k(static_cast<std::size_t>(cfg_.keyLen), 0);
    // The most significant byte goes first, so byte order equals numeric order. Additions 774 to
    // 776 all give n = 258, which with four-byte keys is 0, 0, 1, 2.
    for (int b = cfg_.keyLen - 1, v = n; b >= 0; --b, v >>= 8) k[static_cast<std::size_t>(b)] = static_cast<char>(v & 0xFF);
    return k;
  }

  std::string RandomKey() {
    // Lengths run from empty to two bytes over the limit, so that cutting is exercised too.
    std::uniform_int_distribution<int> len(0, cfg_.keyLen + 2);
    std::uniform_int_distribution<int> letter(0, cfg_.alphabet - 1);
    std::string key(static_cast<std::size_t>(len(rng_)), ' ');
    // 0xE1 would sort before the letters if bytes were compared as signed. It comes up whenever
    // the first draw is 0; otherwise a second draw picks the letter, so with an alphabet of 2 half
    // the bytes are 0xE1 and A and B share the rest.
    for (auto& c : key) c = static_cast<char>(letter(rng_) == 0 ? 0xE1 : 'A' + letter(rng_));
    return key;
  }

  std::vector<std::uint8_t> RecordFor(const std::string& key) {
    std::vector<std::uint8_t> rec(kRecLen, 0);
    rec[4] = static_cast<std::uint8_t>(key.size());
    std::copy(key.begin(), key.end(), rec.begin() + 5);
    return rec;
  }

  void CheckRecordHolds(DataRef ref, const std::string& key) {
    std::vector<std::uint8_t> rec(kRecLen);
    GetRec(data_, ref, rec.data());
    ASSERT_EQ(std::string(rec.begin() + 5, rec.begin() + 5 + rec[4]), key) << "record " << ref;
  }

  // The record is added first because the key needs its reference. Whether the key is already
  // there has to be asked of the model before anything is inserted.
  void StepAdd() {
    std::string key = NewKey();
    const std::string cut = key.substr(0, std::min(key.size(), static_cast<std::size_t>(cfg_.keyLen)));
    DataRef ref = 0;
    const bool present = model_.FindEqual(cut, INT32_MIN) != model_.entries.end() && !cfg_.dups;
    auto rec = RecordFor(cut);
    AddRec(data_, ref, rec.data());
    AddKey(index_, ref, key);
    // AddKey shortens the caller's string itself to the key length.
    ASSERT_EQ(key, cut);
    ASSERT_EQ(CallOK(), !present);
    if (present) {
      // A refused key would leave a record without an entry, and CheckAll's comparison of the
      // record count with the model would fail.
      DeleteRec(data_, ref);
    } else {
      model_.entries.insert({cut, ref});
    }
    model_.position.reset();
  }

  void StepDelete(bool existing) {
    std::string key;
    DataRef ref = 0;
    if (existing && !model_.entries.empty()) {
      std::uniform_int_distribution<std::size_t> pick(0, model_.entries.size() - 1);
      auto it = std::next(model_.entries.begin(), static_cast<long>(pick(rng_)));
      key = it->first;
      // With duplicates the reference selects the entry, so it must be the real one. Without them
      // a wrong reference is passed on purpose: DeleteKey must still find the key and hand back
      // the stored reference, as asserted below.
      ref = cfg_.dups ? it->second : 12345;
    } else {
      key = RandomKey();
      // Small keys and references may happen to match a stored entry, so the model decides whether
      // the deletion should succeed.
      ref = std::uniform_int_distribution<DataRef>(1, 50)(rng_);
    }
    const std::string cut = key.substr(0, std::min(key.size(), static_cast<std::size_t>(cfg_.keyLen)));
    auto it = model_.FindEqual(cut, ref);
    const bool present = it != model_.entries.end();
    DeleteKey(index_, ref, key);
    ASSERT_EQ(CallOK(), present);
    if (present) {
      ASSERT_EQ(ref, it->second);
      // This has to come before DeleteRec, while the record still holds the key it was stored
      // with.
      CheckRecordHolds(ref, cut);
      DeleteRec(data_, ref);
      model_.entries.erase(it);
    }
    model_.position.reset();
  }

  void StepWalk(bool forward) {
    std::string key = "stale";
    DataRef ref = -5;
    std::optional<Entry> expected;
    auto& e = model_.entries;
    if (forward) {
      // upper_bound gives the first entry after the position; going back, the entry before
      // lower_bound is the last one ahead of it.
      auto it = model_.position ? e.upper_bound(*model_.position) : e.begin();
      if (it != e.end()) expected = *it;
      NextKey(index_, ref, key);
    } else {
      auto it = model_.position ? e.lower_bound(*model_.position) : e.end();
      if (it != e.begin()) expected = *std::prev(it);
      PrevKey(index_, ref, key);
    }
    ASSERT_EQ(CallOK(), expected.has_value());
    if (expected) {
      ASSERT_EQ(key, expected->first);
      ASSERT_EQ(ref, expected->second);
    }
    // Walking off either end clears the position, so the next step forward starts again at the
    // first entry and the next step back at the last.
    model_.position = expected;
  }

  void CheckAll() {
    std::string problem;
    ASSERT_TRUE(CheckOpenIndex(index_, &problem)) << problem;
    ASSERT_TRUE(CheckOpenDataFile(data_, &problem)) << problem;
    // Each entry owns exactly one record, so the two counts must agree after every step.
    ASSERT_EQ(UsedRecCount(data_), static_cast<std::int32_t>(model_.entries.size()));
  }

  int counter_ = 0;
  Config cfg_{};
  std::mt19937 rng_{12345};
  DataFile data_;
  IndexFile index_;
  Model model_;
};

TEST_P(DifferentialTest, RandomOperationsMatchTheModel) {
  cfg_ = GetParam();
  model_.dups = cfg_.dups;
  // The seed depends only on the configuration, so a failing run can be repeated: key length 16
  // with duplicates gives 113.
  rng_.seed(static_cast<unsigned>(cfg_.keyLen * 7 + cfg_.dups));
  MakeFile(data_, Files(), "M.DAT", kRecLen);
  MakeIndex(index_, Files(), "M.NX1", static_cast<std::uint8_t>(cfg_.keyLen), cfg_.dups ? 1 : 0);
  std::uniform_real_distribution<double> u(0, 1);
  int maxLevels = 0;
  for (int step = 0; step < cfg_.steps; ++step) {
    SCOPED_TRACE(step);
    // The last third swaps the shares so that the tree shrinks. With a bias of 0.7, additions take
    // 56% of the steps and deletions 24%, later the reverse; walks keep 20% throughout.
    const double grow = step < cfg_.steps * 2 / 3 ? cfg_.growBias : 1 - cfg_.growBias;
    const double r = u(rng_);
    if (r < grow * 0.8) {
      ASSERT_NO_FATAL_FAILURE(StepAdd());
    } else if (r < 0.8) {
      ASSERT_NO_FATAL_FAILURE(StepDelete(u(rng_) < 0.9));
    } else {
      const bool forward = u(rng_) < 0.5;
      const int walk = std::uniform_int_distribution<int>(1, 30)(rng_);
      // Every seventh step of a walk goes the other way, to test turning round in the middle.
      for (int i = 0; i < walk; ++i) ASSERT_NO_FATAL_FAILURE(StepWalk(forward != (i % 7 == 6)));
    }
    if (step % cfg_.checkEvery == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAll());
    }
    // The highest level count is kept because the tree may be lower again by the end.
    maxLevels = std::max(maxLevels, TreeLevels(index_));
    // The first reopening comes after step 996, so the runs of 800 steps close their files only at
    // the end.
    if (step % 997 == 996) {
      ASSERT_NO_FATAL_FAILURE(CloseAll());
      ASSERT_NO_FATAL_FAILURE(OpenAll());
    }
  }
  EXPECT_GE(maxLevels, cfg_.minLevels);
  // Empty it completely: every page goes back on the free chain.
  for (int n = 0; !model_.entries.empty(); ++n) {
    ASSERT_NO_FATAL_FAILURE(StepDelete(true));
    if (n % cfg_.checkEvery == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAll());
    }
  }
  EXPECT_EQ(index_.Root, 0);
  ASSERT_NO_FATAL_FAILURE(CloseAll());
}

// With key length 0 every key is cut to nothing, and the references alone tell entries apart.
INSTANTIATE_TEST_SUITE_P(KeyLengthsAndDuplicates, DifferentialTest,
                         ::testing::Values(Config{16, false, 26, 4000, 0.7}, Config{16, true, 3, 4000, 0.7},
                                           Config{4, false, 6, 3000, 0.7}, Config{4, true, 2, 12000, 0.75},
                                           Config{10, true, 4, 3000, 0.6}, Config{1, false, 26, 800, 0.7},
                                           Config{0, true, 1, 800, 0.7},
                                           Config{16, true, 26, 9000, 0.99, 1, 4, true},
                                           Config{4, true, 26, 80000, 1.0, 1000, 5, true}),
                         [](const auto& param) {
                           // Test names must be unique within the suite. Key length 16 with
                           // duplicates occurs twice, and the suffixes separate Key16Dups from
                           // Key16DupsLevels4Ascending.
                           return "Key" + std::to_string(param.param.keyLen) + (param.param.dups ? "Dups" : "Unique") +
                                  (param.param.minLevels > 1 ? "Levels" + std::to_string(param.param.minLevels) : "") +
                                  (param.param.ascending ? "Ascending" : "");
                         });

// The message store's pattern: ascending keys with duplicates, read newest
// first, until the tree has five levels; then everything deleted in random
// order. Deeper than the three levels the position path once held.
TEST_F(KeyFilesTest, FourAndFiveLevelTreesWalkBothWays) {
  IndexFile x;
  MakeIndex(x, Files(), "DEEP.NX1", 4, 1);
  std::vector<std::string> keys;
  auto keyOf = [](int i) {
    std::string k(4, 0);
    for (int b = 3; b >= 0; --b, i >>= 8) k[static_cast<std::size_t>(b)] = static_cast<char>(i & 0xFF);
    return k;
  };
  std::string problem;
  int i = 0;
  bool sawFour = false;
  while (TreeLevels(x) < 5) {
    std::string k = keyOf(i);
    // Entry i carries reference i + 1, so the walks below can work out the expected reference from
    // their counter.
    AddKey(x, i + 1, k);
    ASSERT_TRUE(CallOK());
    ++i;
    if (TreeLevels(x) == 4 && !sawFour) {
      sawFour = true;
      EXPECT_EQ(i, 3455);  // ascending keys need a fourth level at the 3455th entry
      ASSERT_TRUE(CheckOpenIndex(x, &problem)) << problem;
    }
    if (i % 5000 == 0) {
      ASSERT_TRUE(CheckOpenIndex(x, &problem)) << problem;
    }
  }
  const int total = i;
  // This comes to 41471. The fourth level follows the same rule with one factor fewer: 2 * 12 * 12
  // * 12 - 1 = 3455.
  EXPECT_EQ(total, 2 * 12 * 12 * 12 * 12 - 1);
  ASSERT_TRUE(CheckOpenIndex(x, &problem)) << problem;
  CloseIndex(x);
  ASSERT_TRUE(CheckIndex(Files(), "DEEP.NX1", 4, true, &problem)) << problem;
  // Reopening leaves no position, so the first PrevKey returns the last entry.
  OpenIndex(x, Files(), "DEEP.NX1", 4, 1);
  // Newest first, then oldest first, then a turn in the middle.
  std::string key;
  DataRef ref = 0;
  for (int n = total - 1; n >= 0; --n) {
    PrevKey(x, ref, key);
    ASSERT_TRUE(CallOK()) << n;
    ASSERT_EQ(ref, n + 1);
  }
  // The failed step past the first entry clears the position, which lets the forward walk begin at
  // entry 0.
  PrevKey(x, ref, key);
  EXPECT_FALSE(CallOK());
  for (int n = 0; n < total; ++n) {
    NextKey(x, ref, key);
    ASSERT_TRUE(CallOK()) << n;
    ASSERT_EQ(ref, n + 1);
    // At n = 20735 the walk stands on reference 20736, steps back to 20735 and returns, so the
    // loop carries on undisturbed.
    if (n == total / 2) {
      PrevKey(x, ref, key);
      ASSERT_EQ(ref, n);
      NextKey(x, ref, key);
      ASSERT_EQ(ref, n + 1);
    }
  }
  NextKey(x, ref, key);
  EXPECT_FALSE(CallOK());
  // Delete everything in random order, checking as the tree shrinks.
  std::vector<int> order(static_cast<std::size_t>(total));
  for (int n = 0; n < total; ++n) order[static_cast<std::size_t>(n)] = n;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (std::size_t n = 0; n < order.size(); ++n) {
    ref = order[n] + 1;
    key = keyOf(order[n]);
    DeleteKey(x, ref, key);
    ASSERT_TRUE(CallOK()) << n;
    // Checking after each deletion would be slow on a large tree, so it happens every 4000th time,
    // then after each of the last 399, where the tree loses its remaining levels.
    if (n % 4000 == 0 || order.size() - n < 400) {
      ASSERT_TRUE(CheckOpenIndex(x, &problem)) << n << ": " << problem;
    }
  }
  EXPECT_EQ(x.Root, 0);
  CloseIndex(x);
  ASSERT_TRUE(CheckIndex(Files(), "DEEP.NX1", 4, true, &problem)) << problem;
}

}  // namespace
}  // namespace keyfiles_test

// The journal's state table: every pair of states, allowed or refused.
// The expected table is written out here, row by row, so that a change of
// the table in the code shows as a failure naming the pair.
#include <gtest/gtest.h>

#include <string>

#include "sharing/journalled_files.h"

namespace sharing {
namespace {

using S = JournalState;

constexpr S kAll[] = {S::kEmpty,    S::kHoldsOriginals, S::kRemoved,        S::kKept,
                      S::kMustStay, S::kLockLost,       S::kLostAfterCommit};
static_assert(sizeof(kAll) / sizeof(kAll[0]) == kJournalStateCount);

struct Row {
  S from;
  // One letter a state, in the order of kAll: 'y' allowed, '.' refused.
  const char* to;
};

// to:                         E H R K M L A   (kEmpty, kHoldsOriginals, kRemoved, kKept,
//                                              kMustStay, kLockLost, kLostAfterCommit)
constexpr Row kTable[] = {
    {S::kEmpty, /*          */ ".y.y.y."},
    {S::kHoldsOriginals, /* */ "y.y.yyy"},
    {S::kRemoved, /*        */ "y....y."},
    {S::kKept, /*           */ "......."},
    {S::kMustStay, /*       */ "......."},
    {S::kLockLost, /*       */ "......."},
    {S::kLostAfterCommit, /**/ "......."},
};

TEST(JournalStateTest, EveryTransitionIsAllowedOrRefusedAsTheTableSays) {
  for (const Row& row : kTable) {
    ASSERT_EQ(std::string(row.to).size(), static_cast<std::size_t>(kJournalStateCount));
    for (int i = 0; i < kJournalStateCount; ++i) {
      const S to = kAll[i];
      const bool expected = row.to[i] == 'y';
      EXPECT_EQ(JournalTransitionAllowed(row.from, to), expected)
          << JournalStateName(row.from) << " -> " << JournalStateName(to);
    }
  }
}

TEST(JournalStateTest, FinalStatesLeadNowhereAndLostOnesAreTold) {
  for (const S state : kAll) {
    bool final = true;
    for (const S to : kAll) final = final && !JournalTransitionAllowed(state, to);
    const bool expectedFinal =
        state == S::kKept || state == S::kMustStay || state == S::kLockLost || state == S::kLostAfterCommit;
    EXPECT_EQ(final, expectedFinal) << JournalStateName(state);
    EXPECT_EQ(JournalLost(state), state == S::kLockLost || state == S::kLostAfterCommit) << JournalStateName(state);
    // No state goes to itself: a transition is always a change.
    EXPECT_FALSE(JournalTransitionAllowed(state, state)) << JournalStateName(state);
  }
  // Only a complete journal can be left for the next holder or be found
  // lost after its commit; an emptied one is never left complete again.
  for (const S state : kAll) {
    if (state == S::kHoldsOriginals) continue;
    EXPECT_FALSE(JournalTransitionAllowed(state, S::kMustStay)) << JournalStateName(state);
    EXPECT_FALSE(JournalTransitionAllowed(state, S::kLostAfterCommit)) << JournalStateName(state);
  }
}

}  // namespace
}  // namespace sharing

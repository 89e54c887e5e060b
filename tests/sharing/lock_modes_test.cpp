// Shared and exclusive locks between open lock files (each open stands for
// another workstation), the queue of writers, and the back-off.
#include <chrono>
#include <vector>

#include "platform/lock_file.h"
#include "sharing/shared_lock.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

using platform::HeldLockFile;
using platform::kLockHeld;
using platform::LockMode;
namespace dos = platform::dos;

class LockModesTest : public msgnews::SharedFilesTest {
 protected:
  std::unique_ptr<HeldLockFile> Open() {
    std::unique_ptr<HeldLockFile> held;
    EXPECT_EQ(platform::OpenLockFile(Path("Message.lck"), &held), dos::kOk);
    return held;
  }
};

TEST_F(LockModesTest, ReadersShareWritersExclude) {
  auto reader1 = Open();
  auto reader2 = Open();
  auto writer = Open();
  ASSERT_EQ(reader1->TryLock(LockMode::kShared), dos::kOk);
  EXPECT_EQ(reader2->TryLock(LockMode::kShared), dos::kOk);  // readers together
  EXPECT_EQ(writer->TryLock(LockMode::kExclusive), kLockHeld);
  reader1.reset();
  EXPECT_EQ(writer->TryLock(LockMode::kExclusive), kLockHeld);  // one reader is still in
  reader2.reset();
  EXPECT_EQ(writer->TryLock(LockMode::kExclusive), dos::kOk);
  auto late = Open();
  EXPECT_EQ(late->TryLock(LockMode::kShared), kLockHeld);
  EXPECT_EQ(late->TryLock(LockMode::kExclusive), kLockHeld);
}

TEST_F(LockModesTest, AWaitingWriterKeepsNewReadersAndWritersOut) {
  auto reader = Open();
  auto writer = Open();
  ASSERT_EQ(reader->TryLock(LockMode::kShared), dos::kOk);
  EXPECT_EQ(writer->TryLock(LockMode::kExclusive), kLockHeld);
  EXPECT_TRUE(writer->Queued());
  // A stream of readers cannot keep the writer out: new ones stand back.
  auto newReader = Open();
  EXPECT_EQ(newReader->TryLock(LockMode::kShared), kLockHeld);
  // Nor can another writer pass the one in the queue.
  auto otherWriter = Open();
  EXPECT_EQ(otherWriter->TryLock(LockMode::kExclusive), kLockHeld);
  EXPECT_FALSE(otherWriter->Queued());
  reader.reset();
  EXPECT_EQ(otherWriter->TryLock(LockMode::kExclusive), kLockHeld);  // still the first one's turn
  EXPECT_EQ(writer->TryLock(LockMode::kExclusive), dos::kOk);
  EXPECT_FALSE(writer->Queued());
  writer.reset();
  EXPECT_EQ(newReader->TryLock(LockMode::kShared), dos::kOk);
}

TEST_F(LockModesTest, AWriterThatGivesUpLeavesTheQueue) {
  auto reader = Open();
  ASSERT_EQ(reader->TryLock(LockMode::kShared), dos::kOk);
  {
    auto writer = Open();
    EXPECT_EQ(writer->TryLock(LockMode::kExclusive), kLockHeld);
  }
  auto another = Open();
  EXPECT_EQ(another->TryLock(LockMode::kShared), dos::kOk);
}

TEST_F(LockModesTest, BusyLockIsRetriedWithGrowingPausesForAboutTwoSeconds) {
  std::vector<unsigned> pauses;
  SetBackOffPause([&](unsigned us) { pauses.push_back(us); });
  auto other = Open();
  ASSERT_EQ(other->TryLock(LockMode::kShared), dos::kOk);
  // A reader is let in beside another reader at once.
  std::unique_ptr<HeldLock> lock;
  EXPECT_EQ(TakeLock(Path("Message.dat"), kAcquireAttempts, LockMode::kShared, &lock), AcquireResult::kTaken);
  EXPECT_TRUE(pauses.empty());
  lock.reset();
  // A writer waits for the reader, first in the queue: every millisecond.
  EXPECT_EQ(TakeLock(Path("Message.dat"), kAcquireAttempts, LockMode::kExclusive, &lock), AcquireResult::kBusy);
  unsigned total = 0;
  for (unsigned us : pauses) {
    EXPECT_GE(us, 500U);
    EXPECT_LE(us, 1500U);
    total += us;
  }
  EXPECT_GE(total, kBackOffBudget);
  EXPECT_LT(total, kBackOffBudget + 30000);
  EXPECT_EQ(lock, nullptr);
  // Not first in the queue: pauses double from 2 ms up to 20 ms.
  auto queued = Open();
  EXPECT_EQ(queued->TryLock(LockMode::kExclusive), kLockHeld);
  pauses.clear();
  EXPECT_EQ(TakeLock(Path("Message.dat"), 6, LockMode::kExclusive, &lock), AcquireResult::kBusy);
  ASSERT_EQ(pauses.size(), 5U);
  const unsigned expected[] = {2000, 4000, 8000, 16000, 20000};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_GE(pauses[i], expected[i] / 2) << i;
    EXPECT_LE(pauses[i], expected[i] + expected[i] / 2) << i;
  }
  // Freed in the meantime: taken at the next attempt.
  other.reset();
  queued.reset();
  pauses.clear();
  EXPECT_EQ(TakeLock(Path("Message.dat"), kAcquireAttempts, LockMode::kExclusive, &lock), AcquireResult::kTaken);
  EXPECT_TRUE(pauses.empty());
  lock.reset();
}

TEST_F(LockModesTest, AMissingDirectoryIsReportedAtOnce) {
  std::vector<unsigned> pauses;
  SetBackOffPause([&](unsigned us) { pauses.push_back(us); });
  std::unique_ptr<HeldLock> lock;
  EXPECT_EQ(TakeLock(Path("none/Message.dat"), kAcquireAttempts, LockMode::kExclusive, &lock),
            AcquireResult::kUnreachable);
  EXPECT_TRUE(pauses.empty());
}

}  // namespace
}  // namespace sharing

// A window's poll of a change stamp: identity per write, the poll's
// counting and clock, watches, turns, missing and planted stamp files.
#include "sharing/change_stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/support/msgnews_fixture.h"
#include "windows/stamp_poll.h"

namespace sharing {
namespace {

using msgnews::Exists;
using msgnews::FileSize;
using windows::kStandardPollPeriod;
using windows::ReadStamp;
using windows::StampChanged;

// A writer's side of a stamp as a change makes it: the stamp renewed (a
// failure ignored), the writer's window brought forward.
void WriteStamp(const std::string& dataFile, windows::ListWindow& window) {
  (void)RenewStamp(platform::FileSystem::Posix(), dataFile, false);
  windows::StampWritten(window);
}

class ChangeStampTest : public msgnews::MsgNewsTest {
 protected:
  // One poll after one tick of the poll's clock (a pass of the main loop
  // that took 10 ms).
  bool PollAfterTick() {
    platform_.AdvanceMs(windows::kPollTickMs);
    return StampChanged(data_, window_);
  }

  std::string data_ = Path("Message.dat");
  std::string stamp_ = Path("Message.FLG");
  windows::ListWindow window_{console_, 1, 1, 10, 1, 1, false};
};

TEST_F(ChangeStampTest, EveryWriteGivesANewValueEvenWithinOneSecond) {
  ReadStamp(data_, window_);
  EXPECT_TRUE(Exists(stamp_));
  EXPECT_EQ(window_.LastStamp, 0u);  // created empty, value kept
  std::uint64_t previous = 0;
  for (int i = 0; i < 20; ++i) {
    WriteStamp(data_, window_);
    EXPECT_EQ(FileSize(stamp_), i + 1);  // no content, a length one more with each write
    ReadStamp(data_, window_);
    EXPECT_NE(window_.LastStamp, previous) << "write " << i;
    previous = window_.LastStamp;
  }
  // No temporary files are left beside the stamp.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    EXPECT_EQ(entry.path().filename(), "Message.FLG");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(ChangeStampTest, PollReadsOnThe101stCallAndReportsOneChange) {
  ReadStamp(data_, window_);  // a missing stamp: created, value 0 kept
  window_.Associated = true;
  windows::StartPolling(window_);  // PollCount 0, PollPeriod 100, KnownStamp := LastStamp
  EXPECT_EQ(window_.PollCount, 0);
  EXPECT_EQ(window_.PollPeriod, kStandardPollPeriod);
  for (int i = 1; i <= 100; ++i) ASSERT_FALSE(PollAfterTick()) << i;
  // The 101st poll reads the new file's identity: unlike the 0 remembered.
  EXPECT_TRUE(PollAfterTick());
  EXPECT_EQ(window_.PollCount, 0);
  for (int i = 1; i <= 300; ++i) ASSERT_FALSE(PollAfterTick()) << i;
}

TEST_F(ChangeStampTest, WriterChecksOnThe46thPollOrTheNextOne) {
  ReadStamp(data_, window_);
  window_.Associated = true;
  window_.PollPeriod = kStandardPollPeriod;
  WriteStamp(data_, window_);
  ReadStamp(data_, window_);
  window_.KnownStamp = window_.LastStamp;
  window_.PollCount = 0;
  window_.PollClockMs = platform_.MonotonicMs();
  WriteStamp(data_, window_);
  EXPECT_EQ(window_.PollCount, 55);
  for (int i = 1; i <= 45; ++i) ASSERT_FALSE(PollAfterTick()) << i;
  EXPECT_TRUE(PollAfterTick());

  WriteStamp(data_, window_);
  window_.PollCount = window_.PollPeriod;  // the writer's own window shows the file
  // The very next poll checks, even when no tick has gone by.
  EXPECT_TRUE(StampChanged(data_, window_));
}

// The poll counts the clock, not the calls: many polls within one tick
// count nothing, a long wait counts as one due check, and a window with a
// check due tells the main loop to wake at once.
TEST_F(ChangeStampTest, PollIsTimedByTheClockNotByTheCalls) {
  ReadStamp(data_, window_);
  window_.Associated = true;
  windows::StartPolling(window_);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(StampChanged(data_, window_)) << i;  // no time passes
  EXPECT_EQ(window_.PollCount, 0);
  EXPECT_EQ(windows::MsUntilPollDue(window_), 1010u);
  platform_.AdvanceMs(1009);
  EXPECT_EQ(windows::MsUntilPollDue(window_), 1u);
  EXPECT_FALSE(StampChanged(data_, window_));
  EXPECT_EQ(window_.PollCount, 100);
  EXPECT_EQ(windows::MsUntilPollDue(window_), 0u);  // due at the next poll
  EXPECT_TRUE(StampChanged(data_, window_));        // the stamp made at the first read

  WriteStamp(data_, window_);  // the window's own write: 46 ticks, 460 ms
  EXPECT_EQ(windows::MsUntilPollDue(window_), 460u);
  platform_.AdvanceMs(60000);  // a minute in a dialog: one check, the count kept in range
  EXPECT_TRUE(StampChanged(data_, window_));
  EXPECT_EQ(window_.PollCount, 0);
  EXPECT_FALSE(PollAfterTick());
  window_.Associated = false;
  EXPECT_EQ(windows::MsUntilPollDue(window_), windows::kNoPollDue);
}

// While the platform watches the stamp the window reads it only when the
// watch tells of a change (or a check is asked for with PollCount =
// PollPeriod), however much time goes by; once the watch ends, the clock
// decides again, and the first poll after the end checks.
TEST_F(ChangeStampTest, WatchedStampIsReadOnlyWhenTheWatchTellsOfAChange) {
  platform_.EnableFileWatches(true);
  ReadStamp(data_, window_);
  window_.Associated = true;
  windows::WatchStamp(data_, window_);
  ASSERT_EQ(platform_.WatchedFiles(), std::vector<std::string>{stamp_});
  windows::WatchStamp(data_, window_);  // the same name keeps its watch
  EXPECT_EQ(platform_.WatchedFiles().size(), 1u);
  windows::StartPolling(window_);
  EXPECT_EQ(windows::MsUntilPollDue(window_), windows::kNoPollDue);
  (void)RenewStamp(platform::FileSystem::Posix(), data_, false);  // a change the watch is not told of: not looked for
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(PollAfterTick()) << i;
  platform_.SignalFileChange(stamp_);
  EXPECT_TRUE(StampChanged(data_, window_));
  EXPECT_FALSE(PollAfterTick());
  platform_.SignalFileChange(stamp_);  // told, yet the stamp is the same: no change
  EXPECT_FALSE(StampChanged(data_, window_));

  WriteStamp(data_, window_);
  window_.PollCount = window_.PollPeriod;  // a message to oneself: the next poll checks
  EXPECT_EQ(windows::MsUntilPollDue(window_), 0u);
  EXPECT_TRUE(StampChanged(data_, window_));

  (void)RenewStamp(platform::FileSystem::Posix(), data_, false);
  platform_.DropFileWatch(stamp_);  // the kernel ended the watch
  EXPECT_TRUE(StampChanged(data_, window_));
  for (int i = 1; i <= 100; ++i) ASSERT_FALSE(PollAfterTick()) << i;
  (void)RenewStamp(platform::FileSystem::Posix(), data_, false);
  EXPECT_TRUE(PollAfterTick());  // by the clock again
  windows::WatchStamp(Path("Other.dat"), window_);  // a new name replaces the watch
  EXPECT_EQ(platform_.WatchedFiles(), std::vector<std::string>{Path("Other.FLG")});
}

// The desk's stamps that are read by the clock take turns: one check per
// period for the desk, each stamp every two, the second one period after
// the first; a writer's own check and one asked for keep their time; a
// watched stamp has no turn, and the other is read every period.
TEST_F(ChangeStampTest, ClockPolledStampsTakeTurnsOnePerPeriod) {
  const std::string otherData = Path("News.dat");
  windows::ListWindow other{console_, 1, 1, 10, 1, 1, false};
  for (auto* window : {&window_, &other}) {
    ReadStamp(window == &window_ ? data_ : otherData, *window);
    window->Associated = true;
    windows::StartPolling(*window);
  }
  const windows::StampPollTurns turns({&window_, &other});
  EXPECT_EQ(window_.PollTurns, &turns);
  EXPECT_EQ(turns.ClockPolledCount(), 2u);
  const std::uint64_t start = platform_.MonotonicMs();
  // Passes of 10 ms for the given time; the times (ms from the start) at
  // which each window checked.
  std::vector<std::uint64_t> own;
  std::vector<std::uint64_t> others;
  const auto run = [&](std::uint64_t ms) {
    for (std::uint64_t t = 0; t < ms; t += windows::kPollTickMs) {
      platform_.AdvanceMs(windows::kPollTickMs);
      if (windows::StampPollDue(window_)) own.push_back(platform_.MonotonicMs() - start);
      if (windows::StampPollDue(other)) others.push_back(platform_.MonotonicMs() - start);
    }
  };
  run(10100);
  // The first check of each is one period after its load (loaded together:
  // together); the second of the window checked last is brought forward to
  // one period after the other's, and from then on they alternate.
  EXPECT_EQ(own, (std::vector<std::uint64_t>{1010, 2020, 4040, 6060, 8080, 10100}));
  EXPECT_EQ(others, (std::vector<std::uint64_t>{1010, 3030, 5050, 7070, 9090}));

  // A writer's own check 46 ticks after its write, whoever's turn it is;
  // the other keeps its turn, and this one comes one period after that.
  own.clear();
  others.clear();
  WriteStamp(data_, window_);
  run(470);
  EXPECT_EQ(own, std::vector<std::uint64_t>{10560});
  run(2030);
  EXPECT_EQ(others, std::vector<std::uint64_t>{11110});
  EXPECT_EQ(own, (std::vector<std::uint64_t>{10560, 12120}));

  // A check asked for (a message to oneself) is made at the next poll.
  own.clear();
  window_.PollCount = window_.PollPeriod;
  EXPECT_EQ(windows::MsUntilPollDue(window_), 0u);
  EXPECT_TRUE(windows::StampPollDue(window_));

  // The other watched: it has no turn, and this one is read every period.
  platform_.EnableFileWatches(true);
  windows::WatchStamp(otherData, other);
  EXPECT_EQ(turns.ClockPolledCount(), 1u);
  own.clear();
  others.clear();
  run(5050);
  ASSERT_EQ(own.size(), 4u);  // the first in the turn it had, then every period
  for (std::size_t i = 1; i < own.size(); ++i) EXPECT_EQ(own[i] - own[i - 1], 1010u);
  EXPECT_TRUE(others.empty());
}

TEST_F(ChangeStampTest, NotAssociatedNeverPolls) {
  window_.PollPeriod = kStandardPollPeriod;
  WriteStamp(data_, window_);
  const std::uint16_t count = window_.PollCount;
  for (int i = 0; i < 300; ++i) ASSERT_FALSE(StampChanged(data_, window_));
  EXPECT_EQ(window_.PollCount, count);
}

TEST_F(ChangeStampTest, PlantedLinksAreNeitherReadNorFollowed) {
  const std::string target = Path("elsewhere");
  const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "keep", 4), 4);
  ::close(fd);
  ASSERT_EQ(::symlink(target.c_str(), stamp_.c_str()), 0);
  window_.LastStamp = 7;
  ReadStamp(data_, window_);
  EXPECT_EQ(window_.LastStamp, 7u);  // the link is not read
  WriteStamp(data_, window_);        // replaces the link itself
  EXPECT_EQ(FileSize(target), 4);
  ReadStamp(data_, window_);
  EXPECT_NE(window_.LastStamp, 7u);
}

TEST_F(ChangeStampTest, UnwritableDirectoryIsIgnored) {
  window_.PollPeriod = kStandardPollPeriod;
  window_.LastStamp = 9;
  WriteStamp(Path("none/Message.dat"), window_);
  EXPECT_EQ(window_.PollCount, 55);
  ReadStamp(Path("none/Message.dat"), window_);
  EXPECT_EQ(window_.LastStamp, 9u);
}

}  // namespace
}  // namespace sharing

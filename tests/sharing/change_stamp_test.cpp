// Change stamps: names, identity per write, the poll's counting, missing and
// planted stamp files.
#include "sharing/change_stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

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
  (void)RenewStamp(dataFile);
  windows::StampWritten(window);
}

TEST(StampFileNameTest, SitsBesideTheDataFile) {
  EXPECT_EQ(StampFileName("F:\\USERS\\A\\Message.dat"), "F:\\USERS\\A\\Message.FLG");
  EXPECT_EQ(StampFileName("F:\\NEWS\\SPORT.DAT"), "F:\\NEWS\\SPORT.FLG");
  EXPECT_EQ(StampFileName("/net/users/A/Message.dat"), "/net/users/A/Message.FLG");
  EXPECT_EQ(StampFileName("SPORT.DAT"), "SPORT.FLG");
}

TEST(StampValueTest, CarriesTheDosDateAndDiffersForEveryIdentity) {
  platform::StampIdentity a;
  a.inode = 12;
  a.seconds = 1766397600;  // some moment of 2025/2026
  a.nanoseconds = 5;
  a.dosDateTime = (((2026 - 1980) << 9 | 12 << 5 | 22) << 16) | (10 << 11);
  const std::uint64_t value = StampValue(a);
  EXPECT_EQ(StampDayOfMonth(value), 22);
  EXPECT_EQ(StampDayOfMonth(0), 0);
  EXPECT_NE(value, 0u);
  platform::StampIdentity b = a;
  b.inode = 13;
  EXPECT_NE(StampValue(b), value);
  b = a;
  b.nanoseconds = 6;
  EXPECT_NE(StampValue(b), value);
  b = a;
  b.seconds += 1;  // same two-second DOS time
  EXPECT_NE(StampValue(b), value);
  // The DOS form of a moment before 1980 is 1980-01-01, never 0.
  EXPECT_EQ(platform::DosDateTimeOf(0), (1u << 5 | 1u) << 16);
}

class ChangeStampTest : public msgnews::MsgNewsTest {
 protected:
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
    EXPECT_EQ(FileSize(stamp_), 0);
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
  window_.PollCount = 0;
  window_.PollPeriod = kStandardPollPeriod;
  window_.KnownStamp = window_.LastStamp;
  for (int i = 1; i <= 100; ++i) ASSERT_FALSE(StampChanged(data_, window_)) << i;
  // The 101st poll reads the new file's identity: unlike the 0 remembered.
  EXPECT_TRUE(StampChanged(data_, window_));
  EXPECT_EQ(window_.PollCount, 0);
  for (int i = 1; i <= 300; ++i) ASSERT_FALSE(StampChanged(data_, window_)) << i;
}

TEST_F(ChangeStampTest, WriterChecksOnThe46thPollOrTheNextOne) {
  ReadStamp(data_, window_);
  window_.Associated = true;
  window_.PollPeriod = kStandardPollPeriod;
  WriteStamp(data_, window_);
  ReadStamp(data_, window_);
  window_.KnownStamp = window_.LastStamp;
  window_.PollCount = 0;
  WriteStamp(data_, window_);
  EXPECT_EQ(window_.PollCount, 55);
  for (int i = 1; i <= 45; ++i) ASSERT_FALSE(StampChanged(data_, window_)) << i;
  EXPECT_TRUE(StampChanged(data_, window_));

  WriteStamp(data_, window_);
  window_.PollCount = window_.PollPeriod;  // the writer's own window shows the file
  EXPECT_TRUE(StampChanged(data_, window_));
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

// A stamp keeps true time and never shows a value it has shown before:
// every renewal makes its length one more and leaves its time the clock's,
// so that a file system with whole-second times that reuses inode numbers
// (ext4 with 128-byte inodes alternates between two) gives a window a new
// value at every change, the stamp is never ahead of the clock, and the
// news rule that reads the day from the stamp sees the true day.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

#include "keyfiles/data_file.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "stores/message_store.h"
#include "stores/news_record.h"
#include "stores/scramble.h"
#include "stores/station_file.h"
#include "tests/support/shared_files_fixture.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

std::int64_t ClockSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

platform::StampIdentity StampOf(const std::string& data) {
  platform::StampIdentity identity{};
  EXPECT_EQ(platform::ReadStampFile(StampFileName(data), &identity), platform::dos::kOk) << data;
  return identity;
}

// The stamp against the clock read just before and just after the change:
// never ahead by more than two seconds (whole-second file systems round
// down; the file system's clock may lag the wall clock by a tick).
::testing::AssertionResult TrueTime(const platform::StampIdentity& stamp, std::int64_t before, std::int64_t after) {
  if (stamp.seconds > after + 2) {
    return ::testing::AssertionFailure() << "the stamp is " << stamp.seconds - after << " s ahead of the clock";
  }
  if (stamp.seconds < before - 2) {
    return ::testing::AssertionFailure() << "the stamp is " << before - stamp.seconds << " s behind the clock";
  }
  return ::testing::AssertionSuccess();
}

class StampRenewalTest : public msgnews::SharedFilesTest {
 protected:
  static stores::DeliveryResult Deliver(const std::string& userDir, int n) {
    return stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, userDir, stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                     platform::PadRight("ALICE", 16),
                                     {stores::PrepareLine("M" + std::to_string(n)), stores::PrepareLine(""),
                                      stores::PrepareLine(""), stores::PrepareLine("")},
                                     "26.12.22 Tue", "10:00:00");
  }

  // 1000 deliveries into the store of `root`, the stamp read after each:
  // every one is seen as a change by a desk that knew the value before it,
  // no value comes back, and the stamp keeps the clock's time.
  static void ThousandChangesEachSeen(const std::string& root, std::set<std::uint64_t>* inodes) {
    msgnews::MakeStore(root + "/B");
    const std::string data = root + "/B/Message.dat";
    std::set<std::uint64_t> seen;
    ASSERT_EQ(RenewStamp(platform::FileSystem::Posix(), data, false), platform::dos::kOk);
    std::optional<std::uint64_t> known = ReadStamp(data);
    for (int n = 1; n <= 1000; ++n) {
      const std::int64_t before = ClockSeconds();
      ASSERT_EQ(Deliver(root, n), stores::DeliveryResult::kDelivered) << n;
      const std::int64_t after = ClockSeconds();
      const platform::StampIdentity now = StampOf(data);
      const auto value = ReadStamp(data);
      ASSERT_TRUE(value.has_value());
      EXPECT_NE(value, known) << "change " << n << " was not seen";
      EXPECT_TRUE(seen.insert(*value).second) << "change " << n << " gave a value shown before";
      EXPECT_TRUE(TrueTime(now, before, after)) << "change " << n;
      inodes->insert(now.inode);
      known = value;
      if (::testing::Test::HasFailure()) return;
    }
  }

  // A stamp made just before midnight (as the last of many renewals on a
  // whole-second file system once left it, or a desk whose clock runs
  // ahead), then 700 broadcasts of items to be removed next week on this
  // weekday: the first load after them, on the clock's day, keeps all 700.
  static void BroadcastsBeforeMidnightAllKept(const std::string& root) {
    const std::string station = root + "/SPORT.DAT";
    {
      keyfiles::DataFile file;
      keyfiles::MakeFile(file, station, stores::kStationRecLen);
      ASSERT_TRUE(keyfiles::CallOK());
      keyfiles::CloseFile(file);
    }
    ASSERT_EQ(RenewStamp(platform::FileSystem::Posix(), station, false), platform::dos::kOk);
    const std::time_t start = std::time(nullptr);
    std::tm today{};
    ASSERT_NE(::localtime_r(&start, &today), nullptr);
    std::tm lastSecond = today;
    lastSecond.tm_hour = 23;
    lastSecond.tm_min = 59;
    lastSecond.tm_sec = 59;
    const std::time_t midnight = std::mktime(&lastSecond);
    const timespec late[2] = {{midnight, 0}, {midnight, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, StampFileName(station).c_str(), late, AT_SYMLINK_NOFOLLOW), 0);
    const std::string weekday(1, static_cast<char>('0' + today.tm_wday));
    for (int n = 1; n <= 700; ++n) {
      const stores::NewsRecord record = stores::BuildNewsRecord(stores::NewsItem{weekday, "ALICE", "ITEM " + std::to_string(n)});
      std::string problem;
      ASSERT_EQ(stores::PostNewsItem(platform::FileSystem::Posix(), sharing::SyncPolicy{}, station, record, &problem),
                stores::PostResult::kPosted)
          << n << ": " << problem;
    }
    const std::time_t end = std::time(nullptr);
    std::tm loadDay{};
    ASSERT_NE(::localtime_r(&end, &loadDay), nullptr);
    if (loadDay.tm_mday != today.tm_mday) GTEST_SKIP() << "the machine's own midnight passed during the test";
    EXPECT_TRUE(TrueTime(StampOf(station), static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)));
    int items = 0;
    stores::StationLoadTarget target;
    target.begin = [](const std::optional<std::uint64_t>&) {};
    target.item = [&items](const stores::NewsRecord&) { ++items; };
    EXPECT_EQ(stores::LoadStation(platform::FileSystem::Posix(), sharing::SyncPolicy{}, station, loadDay.tm_wday,
                                  loadDay.tm_mday, target),
              stores::StationLoad::kLoaded);
    EXPECT_EQ(items, 700) << "the load removed broadcasts of today";
  }
};

TEST_F(StampRenewalTest, ThousandChangesAreEachSeenAndKeepTrueTime) {
  std::set<std::uint64_t> inodes;
  ThousandChangesEachSeen(dir_.Path(), &inodes);
  // Renewed in place: one inode for them all.
  EXPECT_EQ(inodes.size(), 1u);
}

// The file system that hid changes and ran stamps ahead before:
// whole-second times and two inodes taken in turn, made and mounted by the
// test in its own folder.
TEST_F(StampRenewalTest, OnAWholeSecondFileSystemEveryChangeIsSeenAtTrueTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop-mounting an ext4 image needs root";
  const std::string image = dir_.File("ext4.img");
  const std::string mountPoint = dir_.File("mnt");
  msgnews::MakeDir(mountPoint);
  const std::string make = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -I 128 -N 64 '" + image +
                           "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mountPoint + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "this machine does not loop-mount an ext4 image";
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> run;
  };
  const Case cases[] = {
      {"1000 deliveries in a row",
       [](const std::string& root) {
         std::set<std::uint64_t> inodes;
         ThousandChangesEachSeen(root, &inodes);
       }},
      {"1000 renewals by a new file each (a stamp that does not open for writing)",
       [](const std::string& root) {
         msgnews::MakeStore(root + "/C");
         const std::string data = root + "/C/Message.dat";
         std::set<std::uint64_t> seen;
         std::set<std::uint64_t> inodes;
         for (int n = 1; n <= 1000; ++n) {
           const std::int64_t before = ClockSeconds();
           ASSERT_EQ(platform::ReplaceStampFile(StampFileName(data)), platform::dos::kOk) << n;
           const std::int64_t after = ClockSeconds();
           const platform::StampIdentity now = StampOf(data);
           inodes.insert(now.inode);
           EXPECT_TRUE(seen.insert(StampValue(now)).second) << "renewal " << n << " gave a value shown before";
           EXPECT_TRUE(TrueTime(now, before, after)) << "renewal " << n;
           if (::testing::Test::HasFailure()) return;
         }
         // The case this is about: the stamp's inodes were reused.
         EXPECT_LT(inodes.size(), 1000u);
       }},
      {"700 broadcasts before midnight", [](const std::string& root) { BroadcastsBeforeMidnightAllKept(root); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run(mountPoint);
  }
  const int unmounted = std::system(("umount '" + mountPoint + "'").c_str());
  EXPECT_EQ(unmounted, 0);
}

// A stamp whose time lies ahead of this machine's clock (made by a desk
// whose clock is ahead, or before the clock was stepped back): the next
// change is still seen, and its stamp has the clock's time again, for a
// delivery (its stamp renewed with its commit) and for a renewal on its own.
TEST_F(StampRenewalTest, AStampAheadOfTheClockIsSeenAndBroughtBackToTrueTime) {
  msgnews::MakeStore(Path("B"));
  const std::string data = Path("B/Message.dat");
  for (const bool delivery : {true, false}) {
    ASSERT_EQ(RenewStamp(platform::FileSystem::Posix(), data, false), platform::dos::kOk);
    timespec ahead{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &ahead), 0);
    ahead.tv_sec += 3600;
    const timespec times[2] = {ahead, ahead};
    ASSERT_EQ(::utimensat(AT_FDCWD, StampFileName(data).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const auto known = ReadStamp(data);
    const std::int64_t before = ClockSeconds();
    if (delivery) {
      ASSERT_EQ(Deliver(dir_.Path(), 1), stores::DeliveryResult::kDelivered);
    } else {
      ASSERT_EQ(RenewStamp(platform::FileSystem::Posix(), data, false), platform::dos::kOk);
    }
    const std::int64_t after = ClockSeconds();
    EXPECT_NE(ReadStamp(data), known) << (delivery ? "delivery" : "renewal");
    EXPECT_TRUE(TrueTime(StampOf(data), before, after)) << (delivery ? "delivery" : "renewal");
  }
}

// An empty journal is the one that changes keep: it rolls nothing back,
// stays where it is, and a listing (the next holder) leaves it alone.
TEST_F(StampRenewalTest, AnEmptyJournalIsNoChangeInFlight) {
  msgnews::MakeStore(Path("B"));
  const std::string data = Path("B/Message.dat");
  ASSERT_EQ(Deliver(dir_.Path(), 1), stores::DeliveryResult::kDelivered);
  ASSERT_TRUE(msgnews::Exists(Path("B/Message.JNL")));
  EXPECT_EQ(msgnews::FileSize(Path("B/Message.JNL")), 0);
  EXPECT_FALSE(JournalExists(platform::FileSystem::Posix(), data));
  std::string cause;
  EXPECT_EQ(ExamineJournal(platform::FileSystem::Posix(), data, &cause), JournalCondition::kNone) << cause;
  const auto before = ReadStamp(data);
  struct stat kept {};
  ASSERT_EQ(::stat(Path("B/Message.JNL").c_str(), &kept), 0);
  sharedcheck::AsNextHolder(data);
  EXPECT_EQ(ReadStamp(data), before);
  struct stat after {};
  ASSERT_EQ(::stat(Path("B/Message.JNL").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, kept.st_ino);
  // The next change takes it as it is: no file made or removed.
  ASSERT_EQ(Deliver(dir_.Path(), 2), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(::stat(Path("B/Message.JNL").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, kept.st_ino);
  EXPECT_EQ(after.st_size, 0);
}

}  // namespace
}  // namespace sharing

// A stamp never shows a value it has shown before: every renewal's time is
// later than the last one's, so that a file system with whole-second times
// that reuses inode numbers (ext4 with 128-byte inodes alternates between
// two) cannot give a window the value it already knows. And a change that
// was committed by a holder killed before it renewed the stamp (an emptied
// journal left behind) has the stamp renewed by the next holder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>

#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "tests/support/shared_files_fixture.h"
#include "tests/support/shared_files_check.h"

namespace sharing {
namespace {

timespec At(long long seconds, long nanoseconds) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = nanoseconds;
  return t;
}

TEST(NextStampTime, IsAlwaysLaterThanThePrevious) {
  struct Case {
    timespec previous, now;
    bool wholeSeconds;
    timespec expected;
  };
  const Case cases[] = {
      {At(100, 5), At(101, 7), false, At(101, 7)},        // the clock is later: its time
      {At(100, 5), At(100, 5), false, At(100, 6)},        // the same time: 1 ns past
      {At(100, 5), At(90, 0), false, At(100, 6)},         // a clock stepped back
      {At(100, 999999999), At(100, 0), false, At(101, 0)},
      {At(100, 0), At(100, 500), true, At(101, 0)},       // whole seconds: the next one
      {At(100, 0), At(101, 0), true, At(101, 0)},
      {At(105, 0), At(101, 0), true, At(106, 0)},
  };
  for (const Case& c : cases) {
    const timespec got = platform::NextStampTime(c.previous, c.now, c.wholeSeconds);
    EXPECT_EQ(got.tv_sec, c.expected.tv_sec) << c.previous.tv_sec << "." << c.previous.tv_nsec;
    EXPECT_EQ(got.tv_nsec, c.expected.tv_nsec) << c.previous.tv_sec << "." << c.previous.tv_nsec;
  }
}

class StampRenewalTest : public msgnews::SharedFilesTest {
 protected:
  stores::DeliveryResult Deliver(const std::string& userDir, int n) {
    return stores::DeliverMessage(userDir, stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                     platform::PadRight("ALICE", 16),
                                     {stores::PrepareLine("M" + std::to_string(n)), stores::PrepareLine(""),
                                      stores::PrepareLine(""), stores::PrepareLine("")},
                                     "26.12.22 Tue", "10:00:00");
  }

  // 1000 deliveries into the store of `userDir`, the stamp read after each
  // one: no value comes back, and each time is later than the last.
  void ThousandChangesNoValueRepeats(const std::string& userDir, std::set<std::uint64_t>* inodes) {
    msgnews::MakeStore(userDir + "/B");
    const std::string data = userDir + "/B/Message.dat";
    std::set<std::uint64_t> seen;
    platform::StampIdentity last{};
    ASSERT_EQ(RenewStamp(data), platform::dos::kOk);
    for (int n = 1; n <= 1000; ++n) {
      ASSERT_EQ(Deliver(userDir, n), stores::DeliveryResult::kDelivered) << n;
      platform::StampIdentity now{};
      ASSERT_EQ(platform::ReadStampFile(StampFileName(data), &now), platform::dos::kOk);
      const auto value = ReadStamp(data);
      ASSERT_TRUE(value.has_value());
      EXPECT_TRUE(seen.insert(*value).second) << "change " << n << " gave a value shown before";
      EXPECT_TRUE(now.seconds > last.seconds || (now.seconds == last.seconds && now.nanoseconds > last.nanoseconds))
          << "change " << n << ": the stamp is not newer";
      inodes->insert(now.inode);
      last = now;
      if (HasFailure()) return;
    }
  }
};

TEST_F(StampRenewalTest, ThousandChangesGiveThousandValues) {
  std::set<std::uint64_t> inodes;
  ThousandChangesNoValueRepeats(dir_.Path(), &inodes);
}

// The file system that hid changes before: whole-second times and two
// inodes taken in turn.
TEST_F(StampRenewalTest, ThousandChangesOnExt4WithWholeSecondsAndInodeReuse) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop-mounting an ext4 image needs root";
  const std::string image = dir_.File("ext4.img");
  const std::string mountPoint = dir_.File("mnt");
  msgnews::MakeDir(mountPoint);
  const std::string make = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -I 128 -N 64 '" + image +
                           "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mountPoint + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "this machine does not loop-mount an ext4 image";
  std::set<std::uint64_t> inodes;
  ThousandChangesNoValueRepeats(mountPoint, &inodes);
  const int unmounted = std::system(("umount '" + mountPoint + "'").c_str());
  EXPECT_EQ(unmounted, 0);
  // The case this is about: the stamp's inodes were reused.
  EXPECT_LT(inodes.size(), 1000u);
}

// A stamp whose time lies ahead of this machine's clock (made by a desk
// whose clock is ahead, or before the clock was stepped back): the next
// change's stamp is later still, for a delivery (its stamp renewed with its
// commit) and for a renewal on its own.
TEST_F(StampRenewalTest, AStampAheadOfTheClockIsPassedByTheNextRenewal) {
  msgnews::MakeStore(Path("B"));
  const std::string data = Path("B/Message.dat");
  for (const bool delivery : {true, false}) {
    ASSERT_EQ(RenewStamp(data), platform::dos::kOk);
    timespec ahead{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &ahead), 0);
    ahead.tv_sec += 3600;
    const timespec times[2] = {ahead, ahead};
    ASSERT_EQ(::utimensat(AT_FDCWD, StampFileName(data).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    if (delivery) {
      ASSERT_EQ(Deliver(dir_.Path(), 1), stores::DeliveryResult::kDelivered);
    } else {
      ASSERT_EQ(RenewStamp(data), platform::dos::kOk);
    }
    platform::StampIdentity now{};
    ASSERT_EQ(platform::ReadStampFile(StampFileName(data), &now), platform::dos::kOk);
    EXPECT_TRUE(now.seconds > ahead.tv_sec || (now.seconds == ahead.tv_sec && now.nanoseconds > ahead.tv_nsec))
        << (delivery ? "delivery" : "renewal") << ": " << now.seconds << "." << now.nanoseconds << " is not past "
        << ahead.tv_sec << "." << ahead.tv_nsec;
  }
}

// A holder killed between its commit (the journal emptied) and the renewal
// of the stamp: the next holder renews it with the empty journal.
TEST_F(StampRenewalTest, AnEmptiedJournalBecomesTheNewStamp) {
  msgnews::MakeStore(Path("B"));
  const std::string data = Path("B/Message.dat");
  ASSERT_EQ(RenewStamp(data), platform::dos::kOk);
  const auto before = ReadStamp(data);
  { std::ofstream journal(Path("B/Message.JNL"), std::ios::binary); }
  const RecoveryResult result = RecoverLeftover(platform::FileSystem::Posix(), data, false);
  EXPECT_EQ(result.code, platform::dos::kOk);
  EXPECT_TRUE(result.stampRenewed);
  EXPECT_FALSE(msgnews::Exists(Path("B/Message.JNL")));
  EXPECT_NE(ReadStamp(data), before);
  // And as a desk meets it: a listing (the next holder) renews it too.
  const auto renewed = ReadStamp(data);
  { std::ofstream journal(Path("B/Message.JNL"), std::ios::binary); }
  sharedcheck::AsNextHolder(data);
  EXPECT_FALSE(msgnews::Exists(Path("B/Message.JNL")));
  EXPECT_NE(ReadStamp(data), renewed);
}

}  // namespace
}  // namespace sharing

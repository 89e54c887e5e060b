// The message store: delivery, listing order, deletion, missing parts, and
// message-center fields that leave the user directory.
#include "stores/message_store.h"
#include "stores/message_store_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "keyfiles/checker.h"
#include "sharing/change_stamp.h"
#include "stores/scramble.h"
#include "platform/program_end.h"
#include "sharing/shared_lock.h"
#include "platform/beneath.h"
#include "tests/support/lock_probe.h"
#include "tests/support/first_open_hook_file_system.h"
#include "tests/support/shared_files_fixture.h"

namespace messaging {
namespace {

using msgnews::Exists;

std::string Name16(const std::string& name) { return platform::PadRight(name, 16); }

stores::StoredLines Lines(const std::string& first) {
  return {stores::PrepareLine(first), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")};
}

class MessageStoreTest : public msgnews::SharedFilesTest {
 protected:
  MessageStoreTest() { msgnews::MakeStore(Path("B")); }

  stores::DeliveryResult Deliver(const std::string& text, const std::string& date = "26.12.22 Tue",
                         const std::string& time = "10:00:00", const std::string& field = "B") {
    return stores::DeliverMessage(Files(), Sync(), dir_.Path(),
                                  stores::Recipient{Name16("BOB"), platform::PadRight(field, 40)}, Name16("ALICE"),
                                  Lines(text), date, time);
  }

  std::vector<stores::MessageEntry> List(const std::string& dir = "B") {
    std::vector<stores::MessageEntry> out;
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    EXPECT_TRUE(stores::OpenStore(Path(dir), data, index));
    stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) { out.push_back(entry); });
    stores::CloseStore(data, index);
    return out;
  }

  void ExpectConsistent() {
    std::string problem;
    EXPECT_TRUE(keyfiles::CheckDataFile(Path("B/Message.dat"), 224, &problem)) << problem;
    EXPECT_TRUE(keyfiles::CheckIndex(Path("B/Message.nx1"), 16, true, &problem)) << problem;
  }
};

TEST_F(MessageStoreTest, DeliveredMessageIsListedWithItsFields) {
  ASSERT_EQ(Deliver("hello bob"), stores::DeliveryResult::kDelivered);
  const auto list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].RecNo, 1);
  EXPECT_EQ(list[0].Date, "26.12.22 Tue");
  EXPECT_EQ(list[0].Time, "10:00:00");
  EXPECT_EQ(list[0].Sender, Name16("ALICE"));
  EXPECT_EQ(list[0].Recipient, Name16("BOB"));
  EXPECT_EQ(list[0].Text, "HELLO BOB" + std::string(151, ' '));
  EXPECT_TRUE(Exists(Path("B/Message.FLG")));
  EXPECT_TRUE(testsupport::LockFree(Path("B/Message.dat")));
  ExpectConsistent();
}

TEST_F(MessageStoreTest, NewestFirstAndEqualKeysByHigherRecordNumber) {
  ASSERT_EQ(Deliver("first", "26.12.22 Tue", "10:00:00"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("second", "26.12.22 Tue", "10:00:00"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("older", "26.12.21 Mon", "23:59:59"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("newest", "26.12.22 Tue", "10:00:01"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("year 00", "00.01.01 Sat", "00:00:00"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("year 99", "99.12.31 Fri", "23:59:59"), stores::DeliveryResult::kDelivered);
  std::vector<std::string> order;
  for (const auto& entry : List()) order.push_back(platform::TrimRight(entry.Text));
  // Two-digit years: 99 sorts above 26, 00 below everything.
  EXPECT_EQ(order, (std::vector<std::string>{"YEAR 99", "NEWEST", "SECOND", "FIRST", "OLDER", "YEAR 00"}));
}

TEST_F(MessageStoreTest, DeletingRemovesKeyAndRecordAndFreedRecordsAreReused) {
  ASSERT_EQ(Deliver("one", "26.12.22 Tue", "10:00:00"), stores::DeliveryResult::kDelivered);
  ASSERT_EQ(Deliver("two", "26.12.22 Tue", "10:00:00"), stores::DeliveryResult::kDelivered);
  {
    keyfiles::DataFile data;
    keyfiles::IndexFile index;
    ASSERT_TRUE(stores::OpenStore(Path("B"), data, index));
    stores::DeleteMessage(data, index, 1, "26.12.22 Tue", "10:00:00");
    stores::DeleteMessage(data, index, 2, "26.12.22 Tue", "10:00:00");
    // A second delete of a message already gone (two shells of one user)
    // must not free its record twice.
    stores::DeleteMessage(data, index, 2, "26.12.22 Tue", "10:00:00");
    stores::CloseStore(data, index);
  }
  ExpectConsistent();
  EXPECT_TRUE(List().empty());  // only deleted records: nothing listed
  ASSERT_EQ(Deliver("three"), stores::DeliveryResult::kDelivered);
  const auto list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].RecNo, 2);  // the record freed last is reused first
  ExpectConsistent();
}

TEST_F(MessageStoreTest, EmptyTextIsStillDelivered) {
  ASSERT_EQ(Deliver(""), stores::DeliveryResult::kDelivered);
  const auto list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Text, std::string(160, ' '));
}

TEST_F(MessageStoreTest, MissingStoreTakesAndGivesBackTheLockAndWritesNothing) {
  msgnews::MakeDir(Path("C"));
  EXPECT_EQ(Deliver("x", "26.12.22 Tue", "10:00:00", "C"), stores::DeliveryResult::kStoreMissing);
  EXPECT_FALSE(Exists(Path("C/Message.FLG")));
  EXPECT_TRUE(testsupport::LockFree(Path("C/Message.dat")));
  EXPECT_FALSE(Exists(Path("C/Message.dat")));
}

TEST_F(MessageStoreTest, MissingIndexAddsNothingButStamps) {
  msgnews::MakeStore(Path("D"), /*withIndex=*/false);
  EXPECT_EQ(Deliver("x", "26.12.22 Tue", "10:00:00", "D"), stores::DeliveryResult::kIndexMissing);
  EXPECT_TRUE(Exists(Path("D/Message.FLG")));
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckDataFile(Path("D/Message.dat"), 224, &problem)) << problem;
  EXPECT_EQ(msgnews::FileSize(Path("D/Message.dat")), 224);  // the header only
}

TEST_F(MessageStoreTest, BusyLockSkipsTheRecipient) {
  msgnews::LockHolder other(Path("B/Message.dat"));
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(Deliver("x"), stores::DeliveryResult::kLockBusy);
  EXPECT_FALSE(Exists(Path("B/Message.FLG")));
  EXPECT_EQ(other.Free(), 0);
  EXPECT_EQ(Deliver("x"), stores::DeliveryResult::kDelivered);
}

TEST_F(MessageStoreTest, FieldsThatLeaveTheUserDirectoryCountAsMissingStores) {
  // A store outside the user directory that a field might point at.
  testsupport::TempDir outside;
  msgnews::MakeStore(outside.SiblingPath() + "/X");
  ASSERT_EQ(::symlink((outside.Path() + "/X").c_str(), Path("LINK").c_str()), 0);
  msgnews::MakeDir(Path("B/SUB"));
  struct Case {
    std::string field;
    bool allowed;
  };
  const Case cases[] = {
      {outside.Path() + "/X", false},  // absolute
      {"../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/X", false},
      {"B/../..", false},
      {"LINK", false},  // through a symbolic link
      {"B", true},
      {"B/SUB/..", true},
      {"B\\SUB", true},  // DOS separators
      {"B   ", true},
      {"NONE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stores::StoreDirectoryAllowed(dir_.Path(), c.field), c.allowed) << c.field;
  }
  // The walk for kernels without openat2 refuses the same, and also any
  // "..", even one that stays inside.
  EXPECT_TRUE(platform::IsDirectoryBeneathByWalk(dir_.Path(), "B/SUB"));
  EXPECT_TRUE(platform::IsDirectoryBeneathByWalk(dir_.Path(), "./B//SUB/"));
  EXPECT_TRUE(platform::IsDirectoryBeneathByWalk(dir_.Path(), ""));
  for (const char* field : {"B/SUB/..", "..", "LINK", "NONE", "/tmp", "B/../B"}) {
    EXPECT_FALSE(platform::IsDirectoryBeneathByWalk(dir_.Path(), field)) << field;
  }
  EXPECT_FALSE(platform::IsDirectoryBeneathByWalk(dir_.Path(), "B/Message.dat"));
  EXPECT_FALSE(platform::IsDirectoryBeneath(dir_.Path(), "B/Message.dat"));
  EXPECT_EQ(Deliver("x", "26.12.22 Tue", "10:00:00", outside.Path() + "/X"), stores::DeliveryResult::kStoreMissing);
  EXPECT_EQ(Deliver("x", "26.12.22 Tue", "10:00:00", "LINK"), stores::DeliveryResult::kStoreMissing);
  EXPECT_FALSE(Exists(outside.Path() + "/X/Message.lck"));
  EXPECT_FALSE(Exists(outside.Path() + "/X/Message.FLG"));
  keyfiles::DataFile data;
  keyfiles::OpenFile(data, outside.SiblingPath() + "/X/Message.dat", 224);
  ASSERT_TRUE(keyfiles::CallOK());
  EXPECT_EQ(keyfiles::UsedRecCount(data), 0);
  keyfiles::CloseFile(data);
}

// The recipient's directory B is checked, then swapped for a symbolic link
// to a store outside the user directory: the delivery still lands in the
// directory that was checked (now B.old), and nothing of it (record, lock
// file, stamp) reaches the outside store.
class SwappedStoreTest : public MessageStoreTest {
 protected:
  SwappedStoreTest() { msgnews::MakeStore(outside_.SiblingPath() + "/X"); }

  void SwapForLink() {
    ASSERT_EQ(std::rename(Path("B").c_str(), Path("B.old").c_str()), 0);
    ASSERT_EQ(::symlink((outside_.Path() + "/X").c_str(), Path("B").c_str()), 0);
  }

  void ExpectNothingOutsideAndOneMessageIn(const std::string& dir) {
    EXPECT_FALSE(Exists(outside_.Path() + "/X/Message.lck"));
    EXPECT_FALSE(Exists(outside_.Path() + "/X/Message.FLG"));
    keyfiles::DataFile data;
    keyfiles::OpenFile(data, outside_.SiblingPath() + "/X/Message.dat", 224);
    ASSERT_TRUE(keyfiles::CallOK());
    EXPECT_EQ(keyfiles::UsedRecCount(data), 0);
    keyfiles::CloseFile(data);
    const auto list = List(dir);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Text.substr(0, 5), "HELLO");
    EXPECT_TRUE(Exists(Path(dir + "/Message.FLG")));
  }

  testsupport::TempDir outside_;
};

TEST_F(SwappedStoreTest, SwapAfterTheCheckDoesNotRedirectTheDelivery) {
  const auto store = stores::OpenStoreDirectory(dir_.Path(), platform::PadRight("B", 40));
  ASSERT_NE(store, nullptr);
  SwapForLink();
  EXPECT_EQ(
      stores::DeliverToStore(Files(), Sync(), *store, stores::Recipient{Name16("BOB"), platform::PadRight("B", 40)},
                             Name16("ALICE"), Lines("hello"), "26.12.22 Tue", "10:00:00"),
      stores::DeliveryResult::kDelivered);
  ExpectNothingOutsideAndOneMessageIn("B.old");
}

TEST_F(SwappedStoreTest, SwapWhileTheLockIsHeldDoesNotRedirectTheFiles) {
  // The swap happens after the lock is taken, at the engine's first open.
  testsupport::FirstOpenHookFileSystem swapping(platform::FileSystem::Posix(), [this] { SwapForLink(); });
  UseFileSystem(swapping);
  EXPECT_EQ(Deliver("hello"), stores::DeliveryResult::kDelivered);
  UseFileSystem(platform::FileSystem::Posix());
  EXPECT_TRUE(swapping.Ran());
  EXPECT_TRUE(Exists(Path("B.old/Message.lck")));
  ExpectNothingOutsideAndOneMessageIn("B.old");
  // A delivery that starts after the swap finds a link and delivers nothing.
  EXPECT_EQ(Deliver("again"), stores::DeliveryResult::kStoreMissing);
}

// A store damaged so that the engine ends the program: a delivery into it
// fails, naming the store as it was opened, user directory and field
// joined, never the path of the directory held open below it. (The owner's
// reload of it: tests/messaging/delivery_window_test.cpp.)
TEST_F(MessageStoreTest, FatalReportNamesTheStoreByTheNameItWasOpenedBy) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  msgnews::MakeStoreOfAnotherRecordLength("users/B");
  // A delivery is a change: its failure is told to the sender, naming the
  // store as it was reached, and ends nothing; nothing is written.
  const std::string before = msgnews::ReadFileBytes("users/B/Message.dat");
  std::string problem;
  EXPECT_EQ(
      stores::DeliverMessage(Files(), Sync(), "users", stores::Recipient{Name16("BOB"), platform::PadRight("B", 40)},
                             Name16("ALICE"), Lines("x"), "26.12.22 Tue", "10:00:00", &problem),
      stores::DeliveryResult::kFailed);
  EXPECT_EQ(problem, "users/B/Message.dat: Data File created with different record size");
  EXPECT_EQ(msgnews::ReadFileBytes("users/B/Message.dat"), before);
  EXPECT_FALSE(msgnews::JournalInFlight("users/B/Message.JNL"));
  EXPECT_TRUE(testsupport::LockFree("users/B/Message.dat"));
  EXPECT_EQ(msgnews::ReportedFile(), "");  // no report file
  keyfiles::KeyFilesInit();
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(MessageStoreTest, BlankFieldGivesTheUserDirectoryItself) {
  EXPECT_EQ(stores::MessageDirectory("/net/users", std::string(40, ' ')), "/net/users/");
  EXPECT_EQ(stores::StoreDataName(stores::MessageDirectory("/net/users", "")), "/net/users//Message.dat");
  EXPECT_EQ(stores::MessageKey("91.02.27 Wed", "14:05:33"), "91.02.2714:05:33");
}

}  // namespace
}  // namespace messaging

namespace messaging {
namespace {

class LargeStoreTest : public msgnews::SharedFilesTest {};

// Keys arrive in ascending order, so the index needs a fourth level at the
// 3455th message; the store goes on taking and listing messages past it.
TEST_F(LargeStoreTest, MessagesBeyondAFourthIndexLevelAreDeliveredAndListedNewestFirst) {
  constexpr int kMessages = 3460;
  msgnews::MakeStore(Path("B"));
  const stores::StoredLines lines{stores::PrepareLine("x"), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")};
  std::vector<std::string> times;
  for (int n = 0; n < kMessages; ++n) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", n / 3600, n / 60 % 60, n % 60);
    times.emplace_back(time);
    ASSERT_EQ(stores::DeliverMessage(Files(), Sync(), dir_.Path(), stores::Recipient{"BOB", "B"}, "ALICE", lines,
                                     "26.12.22 Tue", time),
              stores::DeliveryResult::kDelivered)
        << n;
  }
  EXPECT_TRUE(testsupport::LockFree(Path("B/Message.dat")));
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  ASSERT_TRUE(stores::OpenStore(Path("B"), data, index));
  std::vector<std::string> listed;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& entry) { listed.push_back(entry.Time); });
  stores::CloseStore(data, index);
  ASSERT_EQ(listed.size(), times.size());
  EXPECT_TRUE(std::equal(listed.begin(), listed.end(), times.rbegin()));
  std::string problem;
  EXPECT_TRUE(keyfiles::CheckIndex(Path("B/Message.nx1"), 16, true, &problem)) << problem;
}

}  // namespace
}  // namespace messaging

// A change that cannot be made whole is refused before it writes anything,
// and says why in the system's words: a lock file, a journal or a change
// stamp that cannot be made. The stamp is renewed after the commit, when
// nothing can be taken back, so a change asks first whether it could be
// renewed. A failure inside a change (a full disk, a damaged file) is told
// to the one who made it, and ends nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "keyfiles/error_report.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/shared_change.h"
#include "stores/message_store.h"
#include "stores/scramble.h"
#include "stores/station_file.h"
#include "tests/support/lock_probe.h"
#include "tests/support/accounts.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

namespace dos = platform::dos;

class ChangeRefusalTest : public msgnews::SharedFilesTest {
 protected:
  // Runs `body` as an account without privileges that owns the test's
  // directory (as root: a made-up one in a child process; otherwise the
  // user running the tests, also in a child). False, with the reason in
  // `skipped`, where the machine cannot.
  bool AsMember(const std::function<void()>& body, std::string* skipped) {
    if (::geteuid() != 0) return testsupport::RunInChild(body);
    *skipped = testsupport::AccountsUnavailable();
    if (!skipped->empty()) return false;
    const testsupport::Account member{testsupport::FreeUserIds(1)[0], testsupport::FreeGroupIds(1)[0], {}};
    testsupport::ChownTree(dir_.Path(), member.uid, member.gid);
    return testsupport::RunAs(member, 022, body);
  }
};

// A directory in the stamp's place: no rename can put a stamp there, not
// even root's. The change is refused with its journal gone, nothing
// written, the lock given back.
TEST_F(ChangeRefusalTest, AStampThatCannotBeRenewedRefusesTheChangeBeforeItWrites) {
  Put("DATA.DAT", "abcdefgh");
  ASSERT_EQ(::mkdir(Path("DATA.FLG").c_str(), 0775), 0);
  {
    SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), {Path("DATA.DAT")}, Stamping::kRenew,
                        sharing::SyncPolicy{});
    EXPECT_EQ(change.Lock(), AcquireResult::kTaken);
    EXPECT_FALSE(change.Ready());
    EXPECT_EQ(change.Refused(), Refusal::kStamp);
    EXPECT_EQ(change.Problem(), dos::kAccessDenied);
    EXPECT_EQ(change.Cause(), "Is a directory");
    EXPECT_EQ(change.RefusalText("net/DATA.DAT"), "cannot renew the change stamp net/DATA.FLG: Is a directory");
    EXPECT_FALSE(msgnews::JournalInFlight(Path("DATA.JNL"))) << "the journal kept empty";
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(change.Files().OpenExisting(Path("DATA.DAT"), &file), dos::kAccessDenied);
  }
  EXPECT_TRUE(testsupport::LockFree(Path("DATA.DAT")));
  EXPECT_EQ(msgnews::ReadFileBytes(Path("DATA.DAT")), "abcdefgh");
  // A change that keeps the stamp is not asked about it.
  SharedChange keeping(platform::FileSystem::Posix(), Path("DATA.DAT"), {Path("DATA.DAT")}, Stamping::kKeep,
                       sharing::SyncPolicy{});
  EXPECT_TRUE(keeping.Ready());
  EXPECT_EQ(keeping.Refused(), Refusal::kNone);
  EXPECT_EQ(keeping.RefusalText("DATA.DAT"), "");
}

TEST_F(ChangeRefusalTest, ABusyLockIsToldAsBusy) {
  Put("DATA.DAT", "abcdefgh");
  msgnews::LockHolder other(Path("DATA.DAT"));
  ASSERT_TRUE(other.Holding());
  SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), {Path("DATA.DAT")}, Stamping::kRenew,
                      sharing::SyncPolicy{}, 3);
  EXPECT_EQ(change.Refused(), Refusal::kBusy);
  EXPECT_EQ(change.RefusalText("DATA.DAT"), "busy");
  EXPECT_EQ(change.Cause(), "");
  EXPECT_EQ(other.Free(), 0);
}

// File permissions: the lock file, the journal and the stamp, each in
// turn, with the system's words for the cause and the file's name.
TEST_F(ChangeRefusalTest, PermissionsRefuseWithTheirCauseAndTheFilesName) {
  Put("DATA.DAT", "abcdefgh");
  const std::string dir = dir_.Path();
  std::string skipped;
  const bool ran = AsMember(
      [&] {
        const auto refusal = [&](Stamping stamping) {
          SharedChange change(platform::FileSystem::Posix(), Path("DATA.DAT"), {Path("DATA.DAT")}, stamping,
                              sharing::SyncPolicy{});
          EXPECT_FALSE(change.Ready());
          return change.RefusalText(Path("DATA.DAT"));
        };
        // No lock file yet, and a directory the member cannot write.
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        EXPECT_EQ(refusal(Stamping::kRenew), "cannot open the lock file " + Path("DATA.lck") + ": Permission denied");
        // The lock file there, the directory still not writable.
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_NE(testsupport::TakeLock(Path("DATA.DAT"), 1), nullptr);
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        EXPECT_EQ(refusal(Stamping::kKeep), "cannot write in " + dir + ": Permission denied");
        // A lock file the member may not write.
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(Path("DATA.lck").c_str(), 0444), 0);
        EXPECT_EQ(refusal(Stamping::kKeep), "cannot open the lock file " + Path("DATA.lck") + ": Permission denied");
        ASSERT_EQ(::chmod(Path("DATA.lck").c_str(), 0644), 0);
        EXPECT_EQ(msgnews::ReadFileBytes(Path("DATA.DAT")), "abcdefgh");
        EXPECT_FALSE(msgnews::Exists(Path("DATA.JNL")));
      },
      &skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_TRUE(ran);
}

// A sticky directory: a member may replace only the names that member
// owns, so another member's stamp cannot be renewed. The change is refused
// before anything is written, instead of being made and never seen by the
// desks.
TEST_F(ChangeRefusalTest, AnotherMembersStampInAStickyDirectoryRefusesTheChange) {
  const std::string why = testsupport::AccountsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  msgnews::MakeStore(Path("B"));
  ASSERT_EQ(sharing::RenewStamp(platform::FileSystem::Posix(), Path("B/Message.dat"), false), dos::kOk);
  const std::vector<uid_t> uids = testsupport::FreeUserIds(2);
  const gid_t group = testsupport::FreeGroupIds(1)[0];
  // The store is the group's and writable by it; the stamp is the first
  // member's.
  testsupport::ChownTree(dir_.Path(), uids[0], group);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0775), 0);
  ASSERT_EQ(::chmod(Path("B").c_str(), 01775), 0);
  for (const char* file : {"B/Message.dat", "B/Message.nx1"}) ASSERT_EQ(::chmod(Path(file).c_str(), 0664), 0);
  const std::string dataBefore = msgnews::ReadFileBytes(Path("B/Message.dat"));
  const std::string indexBefore = msgnews::ReadFileBytes(Path("B/Message.nx1"));
  struct stat stampBefore {};
  ASSERT_EQ(::stat(Path("B/Message.FLG").c_str(), &stampBefore), 0);
  const testsupport::Account second{uids[1], group, {group}};
  EXPECT_TRUE(testsupport::RunAs(second, 002, [&] {
    std::string problem;
    const stores::StoredLines lines{stores::PrepareLine("HELLO"), stores::PrepareLine(""),
                                       stores::PrepareLine(""), stores::PrepareLine("")};
    EXPECT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                        platform::PadRight("CAROL", 16), lines, "26.12.22 Tue", "10:00:00", &problem),
              stores::DeliveryResult::kNotWritable);
    EXPECT_EQ(problem, "cannot renew the change stamp " + Path("B/Message.FLG") + ": Operation not permitted");
  }));
  EXPECT_EQ(msgnews::ReadFileBytes(Path("B/Message.dat")), dataBefore);
  EXPECT_EQ(msgnews::ReadFileBytes(Path("B/Message.nx1")), indexBefore);
  EXPECT_FALSE(msgnews::JournalInFlight(Path("B/Message.JNL")));
  struct stat stampAfter {};
  ASSERT_EQ(::stat(Path("B/Message.FLG").c_str(), &stampAfter), 0);
  EXPECT_EQ(stampAfter.st_ino, stampBefore.st_ino);
  // The stamp's owner may renew it: the same delivery goes through.
  const testsupport::Account first{uids[0], group, {group}};
  EXPECT_TRUE(testsupport::RunAs(first, 002, [&] {
    const stores::StoredLines lines{stores::PrepareLine("HELLO"), stores::PrepareLine(""),
                                       stores::PrepareLine(""), stores::PrepareLine("")};
    EXPECT_EQ(stores::DeliverMessage(platform::FileSystem::Posix(), sharing::SyncPolicy{}, dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                        platform::PadRight("ALICE", 16), lines, "26.12.22 Tue", "10:00:00"),
              stores::DeliveryResult::kDelivered);
  }));
}

// A full disk in the middle of a delivery and of a broadcast: the journal
// keeps the file as it was, and the failure is told (kFailed, the file and
// the cause) instead of ending the program; the next change goes through.
TEST_F(ChangeRefusalTest, AFailureInsideAChangeIsToldAndEndsNothing) {
  msgnews::MakeStore(Path("B"));
  const std::string dataBefore = msgnews::ReadFileBytes(Path("B/Message.dat"));
  keyfiles_test::FaultFileSystem faults(platform::FileSystem::Posix());
  const stores::StoredLines lines{stores::PrepareLine("HELLO"), stores::PrepareLine(""),
                                     stores::PrepareLine(""), stores::PrepareLine("")};
  const auto deliver = [&](std::string* problem) {
    return stores::DeliverMessage(faults, Sync(), dir_.Path(), stores::Recipient{platform::PadRight("BOB", 16), "B"},
                                  platform::PadRight("ALICE", 16), lines, "26.12.22 Tue", "10:00:00", problem);
  };
  faults.Arm(keyfiles_test::FaultFileSystem::Call::kWrite, 1, 0);  // the journal's write finds the disk full
  std::string problem;
  EXPECT_EQ(deliver(&problem), stores::DeliveryResult::kFailed);
  EXPECT_TRUE(faults.Tripped());
  EXPECT_EQ(problem.rfind(Path("B/Message"), 0), 0u) << problem;
  EXPECT_NE(problem.find(": Disk write error"), std::string::npos) << problem;
  EXPECT_EQ(msgnews::ReadFileBytes(Path("B/Message.dat")), dataBefore);
  EXPECT_FALSE(msgnews::JournalInFlight(Path("B/Message.JNL")));
  EXPECT_TRUE(testsupport::LockFree(Path("B/Message.dat")));
  faults.Disarm();
  EXPECT_EQ(deliver(&problem), stores::DeliveryResult::kDelivered);
  EXPECT_EQ(problem, "");

  keyfiles::DataFile station;
  keyfiles::MakeFile(station, faults, Path("SPORT.DAT"), stores::kStationRecLen);
  keyfiles::CloseFile(station);
  const std::string stationBefore = msgnews::ReadFileBytes(Path("SPORT.DAT"));
  faults.Arm(keyfiles_test::FaultFileSystem::Call::kWrite, 1, 0);
  const stores::NewsRecord item = stores::BuildNewsRecord({"3", platform::PadRight("ALICE", 16), "GOAL"});
  EXPECT_EQ(stores::PostNewsItem(faults, Sync(), Path("SPORT.DAT"), item, &problem), stores::PostResult::kFailed);
  EXPECT_EQ(problem, Path("SPORT.DAT") + ": Disk write error");
  EXPECT_EQ(msgnews::ReadFileBytes(Path("SPORT.DAT")), stationBefore);
  EXPECT_FALSE(msgnews::JournalInFlight(Path("SPORT.JNL")));
  faults.Disarm();
  EXPECT_EQ(stores::PostNewsItem(faults, Sync(), Path("SPORT.DAT"), item, &problem), stores::PostResult::kPosted);
}

}  // namespace
}  // namespace sharing

// A change owns its lock: two changes in one program, on two stores, each
// hold their own lock, see only their own lock lost, and give back only
// their own; a second change of the same store in the same program is
// refused as busy, as one on another workstation would be.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/shared_change.h"
#include "tests/support/lock_probe.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

class ChangeOwnershipTest : public msgnews::SharedFilesTest {
 protected:
  std::string Store(const std::string& user) {
    msgnews::MakeDir(Path(user));
    std::ofstream(Path(user + "/DATA.DAT")) << "abcdefgh";
    return Path(user + "/DATA.DAT");
  }
};

TEST_F(ChangeOwnershipTest, TwoChangesInOneProgramEachOwnTheirLock) {
  const std::string b = Store("B");
  const std::string c = Store("C");
  platform::FileSystem& files = platform::FileSystem::Posix();
  auto first =
      std::make_unique<SharedChange>(files, b, std::vector<std::string>{b}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
  auto second =
      std::make_unique<SharedChange>(files, c, std::vector<std::string>{c}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
  ASSERT_TRUE(first->Ready());
  ASSERT_TRUE(second->Ready());
  EXPECT_FALSE(testsupport::LockFree(b));
  EXPECT_FALSE(testsupport::LockFree(c));
  {
    // The same store again: its lock is the first change's, not the program's.
    SharedChange again(files, b, {b}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    EXPECT_FALSE(again.Ready());
    EXPECT_EQ(again.Refused(), Refusal::kBusy);
  }
  EXPECT_FALSE(testsupport::LockFree(b)) << "a refused change gave back a lock it never had";
  // The first change's end gives back its lock, and only its.
  first.reset();
  EXPECT_TRUE(testsupport::LockFree(b));
  EXPECT_FALSE(testsupport::LockFree(c));
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(second->Files().OpenExisting(c, &file), platform::dos::kOk);
  ASSERT_EQ(platform::WriteWhole(*file, 0, "X", 1), platform::dos::kOk);
  ASSERT_EQ(file->Close(), platform::dos::kOk);
  EXPECT_FALSE(second->LockLost());
  second.reset();
  EXPECT_TRUE(testsupport::LockFree(c));
  EXPECT_EQ(msgnews::ReadFileBytes(c), "Xbcdefgh");
  EXPECT_EQ(msgnews::ReadFileBytes(b), "abcdefgh");
}

TEST_F(ChangeOwnershipTest, AReadAndAChangeOfTwoStoresAreApart) {
  const std::string b = Store("B");
  const std::string c = Store("C");
  platform::FileSystem& files = platform::FileSystem::Posix();
  SharedRead read(files, b, sharing::SyncPolicy{}, 1);
  ASSERT_TRUE(read.Taken());
  {
    SharedChange change(files, c, {c}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    EXPECT_TRUE(change.Ready());
    // A change of the store being read waits for the read.
    SharedChange blocked(files, b, {b}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    EXPECT_EQ(blocked.Refused(), Refusal::kBusy);
  }
  EXPECT_TRUE(testsupport::LockFree(c));
  // A second reader beside the first is let in.
  SharedRead another(files, b, sharing::SyncPolicy{}, 1);
  EXPECT_TRUE(another.Taken());
}

}  // namespace
}  // namespace sharing

// Lock files: names, exclusion between processes, release, symbolic links,
// and the death of a holder.
#include "sharing/shared_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "platform/lock_file.h"
#include "tests/support/lock_probe.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

using msgnews::Exists;
using msgnews::FileSize;
using testsupport::LockFree;
using testsupport::TakeLock;

TEST(LockFileNameTest, SplitsLikeDosNames) {
  struct Case {
    const char* guarded;
    const char* lock;
  };
  const Case cases[] = {
      {"F:\\USERS\\B\\Message.dat", "F:\\USERS\\B\\Message.lck"},
      {"F:\\NEWS\\SPORT.DAT", "F:\\NEWS\\SPORT.lck"},
      {"/net/users/B/Message.dat", "/net/users/B/Message.lck"},
      {"/net/news.d/SPORT.DAT", "/net/news.d/SPORT.lck"},  // a point in the directory stays
      {"SPORT.DAT", "SPORT.lck"},                           // no directory: the current one
      {"C:NEWS.DAT", "C:NEWS.lck"},
      {"/net/news/LONGSTATIONNAME.DAT", "/net/news/LONGSTAT.lck"},  // base name at most 8
      {"/net/news/NOEXT", "/net/news/NOEXT.lck"},
      {"/net/news/A.B.C", "/net/news/A.lck"},
  };
  for (const Case& c : cases) EXPECT_EQ(LockFileName(c.guarded), c.lock) << c.guarded;
}

class SharedLockTest : public msgnews::SharedFilesTest {};

TEST_F(SharedLockTest, FirstAcquireCreatesAnEmptyLockFileThatStaysAfterRelease) {
  const std::string station = Path("SPORT.DAT");
  ASSERT_FALSE(Exists(Path("SPORT.lck")));
  auto lock = TakeLock(station, 10);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Guarded(), station);
  EXPECT_FALSE(LockFree(station));
  EXPECT_EQ(FileSize(Path("SPORT.lck")), 0);
  lock.reset();
  EXPECT_TRUE(LockFree(station));
  EXPECT_EQ(FileSize(Path("SPORT.lck")), 0);
  // A lock file on the disk that nobody holds blocks nobody.
  EXPECT_NE(TakeLock(station, 1), nullptr);
}

TEST_F(SharedLockTest, HeldElsewhereRefusesTenAttemptsAtOnceAndReleaseFreesIt) {
  const std::string store = Path("Message.dat");
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = msgnews::Spawn([&] {
    auto held = TakeLock(store, 10);
    if (held == nullptr) return 1;
    char c = 'x';
    if (::write(ready[1], &c, 1) != 1) return 2;
    if (::read(go[0], &c, 1) != 1) return 3;
    held.reset();
    if (::write(ready[1], &c, 1) != 1) return 4;
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<HeldLock> lock;
  EXPECT_EQ(sharing::TakeLock(store, 10, LockMode::kExclusive, &lock), AcquireResult::kBusy);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(sharing::TakeLock(store, 10, LockMode::kShared, &lock), AcquireResult::kBusy);
  // Ten attempts without a pause: far below any timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(lock, nullptr);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_NE(TakeLock(store, 1), nullptr);  // the first attempt succeeds
  EXPECT_EQ(FileSize(Path("Message.lck")), 0);
  EXPECT_EQ(msgnews::WaitAll({child}, std::chrono::seconds(20)), std::vector<int>{0});
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST_F(SharedLockTest, StoresOfDifferentUsersHaveDifferentLocks) {
  msgnews::MakeDir(Path("B"));
  msgnews::MakeDir(Path("C"));
  auto b = TakeLock(Path("B/Message.dat"), 10);
  ASSERT_NE(b, nullptr);
  auto c = TakeLock(Path("C/Message.dat"), 10);
  EXPECT_NE(c, nullptr);
  // Another open of a held lock is refused even within one program.
  std::unique_ptr<platform::HeldLockFile> again;
  EXPECT_EQ(platform::TryLockFile(Path("B/Message.lck"), &again), platform::kLockHeld);
  EXPECT_EQ(TakeLock(Path("B/Message.dat"), 1), nullptr);
  // Each holder's end gives back its own lock and no other.
  b.reset();
  EXPECT_TRUE(LockFree(Path("B/Message.dat")));
  EXPECT_FALSE(LockFree(Path("C/Message.dat")));
  c.reset();
  EXPECT_TRUE(LockFree(Path("C/Message.dat")));
}

TEST_F(SharedLockTest, MissingDirectoryIsAFailedAttempt) {
  std::unique_ptr<HeldLock> lock;
  platform::DosCode failure = platform::dos::kOk;
  EXPECT_EQ(sharing::TakeLock(Path("none/Message.dat"), 10, LockMode::kExclusive, &lock, &failure),
            AcquireResult::kUnreachable);
  EXPECT_EQ(lock, nullptr);
  EXPECT_NE(failure, platform::dos::kOk);
  EXPECT_FALSE(Exists(Path("none")));
}

TEST_F(SharedLockTest, NeverFollowsASymbolicLink) {
  // Someone plants the lock's name as a link to a file elsewhere.
  const std::string target = Path("victim");
  ASSERT_EQ(::symlink(target.c_str(), Path("SPORT.lck").c_str()), 0);
  EXPECT_EQ(TakeLock(Path("SPORT.DAT"), 10), nullptr);
  EXPECT_FALSE(Exists(target));
  // A link to an existing file is not opened either.
  const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(TakeLock(Path("SPORT.DAT"), 10), nullptr);
  // A FIFO at the name does not make the attempt wait (the open does not
  // block), and nothing is written into it: it is still a FIFO afterwards.
  ASSERT_EQ(::mkfifo(Path("FIFO.lck").c_str(), 0600), 0);
  (void)TakeLock(Path("FIFO.DAT"), 10);
  struct stat st {};
  ASSERT_EQ(::lstat(Path("FIFO.lck").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SharedLockTest, UpperCaseLockFileOfADosNetworkIsUsed) {
  const int fd = ::open(Path("SPORT.LCK").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_NE(TakeLock(Path("SPORT.DAT"), 10), nullptr);
  EXPECT_FALSE(Exists(Path("SPORT.lck")));
}

TEST_F(SharedLockTest, KilledHolderLeavesTheLockFree) {
  const std::string store = Path("Message.dat");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = msgnews::Spawn([&] {
    const auto held = TakeLock(store, 10);
    if (held == nullptr) return 1;
    char c = 'x';
    if (::write(ready[1], &c, 1) != 1) return 2;
    ::sleep(30);  // in the middle of its work, until killed
    return 3;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(TakeLock(store, 10), nullptr);
  ::kill(child, SIGKILL);
  EXPECT_EQ(msgnews::WaitAll({child}, std::chrono::seconds(20)), std::vector<int>{-1});
  EXPECT_NE(TakeLock(store, 1), nullptr);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace sharing

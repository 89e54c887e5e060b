// The fence lock of a writing handle (File::HoldFenceLock): a shared lock
// of that very open file description on a byte that the lock file's locks
// never use, so that two handles of one change both hold it, the data
// file's own lock (bytes 0 and 1, through another handle) is not in its
// way, and a writer's lock on that byte is seen as a conflict by others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Whether another open file description could take a write lock on
// `length` bytes from `start` of `path`.
bool WriteLockFree(const std::string& path, off_t start, off_t length) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  const bool free = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  ::close(fd);
  return free;
}

TEST(FenceLockTest, TheWritingHandleHoldsItAndTwoHandlesBothDo) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Message.nx1");
  std::ofstream(path, std::ios::binary) << "index";
  std::unique_ptr<File> first, second;
  ASSERT_EQ(FileSystem::Posix().OpenExisting(path, &first), dos::kOk);
  ASSERT_EQ(FileSystem::Posix().OpenExisting(path, &second), dos::kOk);
  EXPECT_TRUE(WriteLockFree(path, 2, 1));
  EXPECT_EQ(first->HoldFenceLock(), dos::kOk);
  EXPECT_EQ(second->HoldFenceLock(), dos::kOk);
  EXPECT_FALSE(WriteLockFree(path, 2, 1));
  EXPECT_TRUE(WriteLockFree(path, 0, 2)) << "the lock file's bytes stay free";
  (void)first->Close();
  (void)second->Close();
  first.reset();
  second.reset();
  EXPECT_TRUE(WriteLockFree(path, 2, 1)) << "the close gives it back";
}

TEST(FenceLockTest, AWriteLockOfAnotherHandleRefusesIt) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Message.dat");
  std::ofstream(path, std::ios::binary) << "data";
  const int other = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 2;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
  std::unique_ptr<File> file;
  ASSERT_EQ(FileSystem::Posix().OpenExisting(path, &file), dos::kOk);
  EXPECT_EQ(file->HoldFenceLock(), dos::kLockLost);
  ::close(other);
}

}  // namespace
}  // namespace platform

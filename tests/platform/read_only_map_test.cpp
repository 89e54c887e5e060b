// The read-only map of a file on a local disk: it shows writes made
// through any descriptor at once, refuses bytes past its length, and a
// file cut short behind it is told (CopyOut false), never a bus error.
#include "platform/read_only_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

constexpr std::size_t kPage = 4096;
// Long enough to be mapped.
constexpr std::size_t kLength = kSmallestMappedFile + 2 * kPage;

class ReadOnlyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("Message.dat");
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> bytes(kLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / kPage + 1);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    if (!ReadOnlyMapAllowed(TraitsOf(AT_FDCWD, dir_.Path()))) GTEST_SKIP() << "TMPDIR is not on a local disk: no map";
    ASSERT_EQ(FileSystem::Posix().OpenExisting(path_, &file_), dos::kOk);
    map_ = file_->MapForReading();
    ASSERT_NE(map_, nullptr);
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::unique_ptr<ReadOnlyMap> map_;
};

TEST_F(ReadOnlyMapTest, ShowsWritesThroughOtherDescriptorsAndNothingPastItsLength) {
  EXPECT_EQ(map_->Length(), kLength);
  std::uint8_t got[8] = {};
  ASSERT_TRUE(map_->CopyOut(kPage + 10, got, sizeof got));
  EXPECT_EQ(got[0], 2);
  const int other = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  const std::uint8_t changed[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(::pwrite(other, changed, sizeof changed, kPage + 10), static_cast<ssize_t>(sizeof changed));
  ASSERT_TRUE(map_->CopyOut(kPage + 10, got, sizeof got));
  EXPECT_EQ(std::memcmp(got, changed, sizeof got), 0);
  // Grown since: the new bytes are past the map, read with pread instead.
  ASSERT_EQ(::pwrite(other, changed, sizeof changed, kLength), static_cast<ssize_t>(sizeof changed));
  ::close(other);
  EXPECT_FALSE(map_->CopyOut(kLength, got, sizeof got));
  EXPECT_FALSE(map_->CopyOut(kLength - 4, got, sizeof got));
  EXPECT_FALSE(map_->CopyOut(~std::uint64_t{0}, got, 1));
}

TEST_F(ReadOnlyMapTest, AFileCutShortBehindTheMapIsToldNotAFault) {
  const int other = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ftruncate(other, 100), 0);
  ::close(other);
  std::uint8_t got[16] = {};
  // Twice: the first caught fault leaves the next one caught too.
  EXPECT_FALSE(map_->CopyOut(2 * kPage, got, sizeof got));
  EXPECT_FALSE(map_->CopyOut(kPage + 8, got, sizeof got));
  // What the file still holds is copied as before.
  ASSERT_TRUE(map_->CopyOut(0, got, sizeof got));
  EXPECT_EQ(got[0], 1);
}

TEST(ReadOnlyMapSmallFiles, AreReadWithoutAMap) {
  testsupport::TempDir dir;
  const std::string path = dir.File("SPORT.DAT");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSmallestMappedFile - 1)), 0);
  ::close(fd);
  std::unique_ptr<File> file;
  ASSERT_EQ(FileSystem::Posix().OpenExisting(path, &file), dos::kOk);
  EXPECT_EQ(file->MapForReading(), nullptr);
}

TEST(ReadOnlyMapKinds, OnlyFileSystemsWithOnePageCacheAreMapped) {
  FileSystemTraits local;
  local.mayCacheStalePages = false;
  local.lockMayBeLost = false;
  EXPECT_TRUE(ReadOnlyMapAllowed(local));
  FileSystemTraits network;  // the defaults are a network file system's
  EXPECT_FALSE(ReadOnlyMapAllowed(network));
  FileSystemTraits staleOnly = local;
  staleOnly.mayCacheStalePages = true;
  EXPECT_FALSE(ReadOnlyMapAllowed(staleOnly));
}

}  // namespace
}  // namespace platform

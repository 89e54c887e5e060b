// File change watches (inotify on a stamp's directory) and the poll's
// status read of a stamp: a rename over the stamp, a create and a change
// of its times are told, other names are not; names compare without
// regard to case; a held directory is watched and read through its
// descriptor; a link or a directory is never taken for a stamp.
#include "platform/file_change_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string>

#include "platform/beneath.h"
#include "platform/cached_pages.h"
#include "platform/file_system_traits.h"
#include "platform/stamp_file.h"
#include "platform/stamp_status.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

class FileChangeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TraitsOf(AT_FDCWD, dir_.Path()).watchWorks) {
      GTEST_SKIP() << "the temporary folder is on a network file system, which gets no watches";
    }
  }

  // Waits (at most two seconds) for the kernel's events and reads them;
  // true when a watched name changed.
  static bool EventsArrive() {
    const int fd = FileChangeDescriptor();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    return DrainFileChanges();
  }

  static void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
  }

  testsupport::TempDir dir_;
};

TEST_F(FileChangeWatchTest, RenameOverTheStampIsToldOnceAndOtherNamesAreNot) {
  const std::string stamp = dir_.File("Message.FLG");
  Touch(stamp);
  const int watch = WatchFileChanges(stamp);
  ASSERT_GT(watch, 0);
  EXPECT_TRUE(IsFileWatchCovered(watch));
  EXPECT_GE(FileChangeDescriptor(), 0);
  EXPECT_FALSE(TakeFileChange(watch));

  Touch(dir_.File("Message.dat"));  // another file of the directory
  EXPECT_FALSE(EventsArrive());
  EXPECT_FALSE(TakeFileChange(watch));

  ASSERT_EQ(ReplaceStampFile(stamp), dos::kOk);  // a renewal: new file renamed over it
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));
  EXPECT_FALSE(TakeFileChange(watch));  // told once

  UnwatchFileChanges(watch);
  EXPECT_FALSE(TakeFileChange(watch));
  EXPECT_EQ(FileChangeDescriptor(), -1);  // no watch left
}

TEST_F(FileChangeWatchTest, CreateTimesAndOtherSpellingAreChangesOfAHeldDirectorysStamp) {
  ::mkdir(dir_.File("A").c_str(), 0775);
  const auto held = DirectoryHandle::OpenBeneath(dir_.Path(), "A");
  ASSERT_NE(held, nullptr);
  const std::string stamp = held->Name() + "/Message.FLG";
  const int watch = WatchFileChanges(stamp);
  const int other = WatchFileChanges(held->Name() + "/Other.FLG");
  ASSERT_GT(watch, 0);
  ASSERT_GT(other, 0);

  ASSERT_EQ(CreateStampFile(stamp), dos::kOk);  // made by the first reader
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));
  EXPECT_FALSE(TakeFileChange(other));

  const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.File("A/Message.FLG").c_str(), times, 0), 0);
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));

  Touch(dir_.File("A/MESSAGE.FLG"));  // the name as a DOS drive spells it
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));

  // One of two names of the directory unwatched: the other is still told.
  UnwatchFileChanges(other);
  ASSERT_EQ(ReplaceStampFile(stamp), dos::kOk);
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));
  UnwatchFileChanges(watch);
}

TEST_F(FileChangeWatchTest, RemovedDirectoryEndsTheWatchWithOneChange) {
  ::mkdir(dir_.File("gone").c_str(), 0775);
  const int watch = WatchFileChanges(dir_.File("gone/Message.FLG"));
  ASSERT_GT(watch, 0);
  ASSERT_EQ(::rmdir(dir_.File("gone").c_str()), 0);
  EXPECT_TRUE(EventsArrive());
  EXPECT_TRUE(TakeFileChange(watch));
  EXPECT_FALSE(IsFileWatchCovered(watch));  // the reader polls by the clock now
  EXPECT_FALSE(TakeFileChange(watch));
  UnwatchFileChanges(watch);
  EXPECT_EQ(WatchFileChanges(dir_.File("missing/Message.FLG")), 0);  // nothing to watch
}

// A watched directory renamed away: its path names another directory (or
// none) from then on, so the watch ends with one change, as when the
// kernel ends it.
TEST_F(FileChangeWatchTest, DirectoryRenamedAwayEndsTheWatchWithOneChange) {
  ::mkdir(dir_.File("news").c_str(), 0775);
  const int watch = WatchFileChanges(dir_.File("news/SPORT.FLG"));
  const int other = WatchFileChanges(dir_.File("news/LOBBY.FLG"));
  ASSERT_GT(watch, 0);
  ASSERT_GT(other, 0);
  ASSERT_EQ(::rename(dir_.File("news").c_str(), dir_.File("news.old").c_str()), 0);
  EXPECT_TRUE(EventsArrive());
  for (const int w : {watch, other}) {
    EXPECT_TRUE(TakeFileChange(w));
    EXPECT_FALSE(IsFileWatchCovered(w));
    EXPECT_FALSE(TakeFileChange(w));
  }
  Touch(dir_.File("news.old/SPORT.FLG"));  // the old directory is no longer watched
  EXPECT_FALSE(EventsArrive());
  UnwatchFileChanges(watch);
  UnwatchFileChanges(other);
}

// The held directory of a stamp against what its path names now: the same
// one, one renamed away with another made in its place, one removed; and
// the stamp read through the held one whatever the path names.
TEST_F(FileChangeWatchTest, HeldStampDirectoryIsToldReplacedWhenItsPathNamesAnother) {
  ::mkdir(dir_.File("news").c_str(), 0775);
  Touch(dir_.File("news/SPORT.FLG"));
  EXPECT_EQ(StampDirectory::Hold(dir_.File("news/SPORT.FLG")), nullptr);  // not a directory
  {
    const auto held = StampDirectory::Hold(dir_.File("news"));
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->Replaced());
    StampIdentity before;
    ASSERT_EQ(held->Stat("SPORT.FLG", &before), dos::kOk);
    ASSERT_EQ(::rename(dir_.File("news").c_str(), dir_.File("news.old").c_str()), 0);
    EXPECT_TRUE(held->Replaced());  // no directory by that path
    ::mkdir(dir_.File("news").c_str(), 0775);
    Touch(dir_.File("news/SPORT.FLG"));
    EXPECT_TRUE(held->Replaced());  // another one by that path
    StampIdentity after;
    ASSERT_EQ(held->Stat("SPORT.FLG", &after), dos::kOk);
    EXPECT_EQ(after.inode, before.inode);  // still the held one's stamp
    EXPECT_EQ(held->Stat("../news/SPORT.FLG", &after), dos::kFileNotFound);  // last components only
    EXPECT_EQ(held->Stat("", &after), dos::kFileNotFound);
  }
  {
    const auto held = StampDirectory::Hold(dir_.File("news"));
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->Replaced());
    ASSERT_EQ(::unlink(dir_.File("news/SPORT.FLG").c_str()), 0);
    ASSERT_EQ(::rmdir(dir_.File("news").c_str()), 0);
    StampIdentity identity;
    EXPECT_EQ(held->Stat("SPORT.FLG", &identity), dos::kFileNotFound);
    ::mkdir(dir_.File("news").c_str(), 0775);
    EXPECT_TRUE(held->Replaced());
  }
}

TEST_F(FileChangeWatchTest, StatusReadTakesOnlyAPlainFileOfTheExactName) {
  ::mkdir(dir_.File("A").c_str(), 0775);
  const auto held = DirectoryHandle::OpenBeneath(dir_.Path(), "A");
  ASSERT_NE(held, nullptr);
  StampIdentity identity;
  EXPECT_EQ(StatStampFile(held->Name() + "/Message.FLG", &identity), dos::kFileNotFound);
  Touch(dir_.File("A/MESSAGE.FLG"));  // another spelling is not this stamp
  EXPECT_EQ(StatStampFile(held->Name() + "/Message.FLG", &identity), dos::kFileNotFound);
  ASSERT_EQ(CreateStampFile(held->Name() + "/Message.FLG"), dos::kOk);  // made under the exact name
  ASSERT_EQ(StatStampFile(held->Name() + "/Message.FLG", &identity), dos::kOk);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.File("A/Message.FLG").c_str(), &st), 0);
  EXPECT_EQ(identity.inode, static_cast<std::uint64_t>(st.st_ino));
  EXPECT_EQ(identity.nanoseconds, st.st_mtim.tv_nsec);
  EXPECT_NE(identity.dosDateTime, 0u);

  ASSERT_EQ(::symlink(dir_.File("A/Message.FLG").c_str(), dir_.File("A/Link.FLG").c_str()), 0);
  EXPECT_EQ(StatStampFile(held->Name() + "/Link.FLG", &identity), dos::kAccessDenied);
  ::mkdir(dir_.File("A/Dir.FLG").c_str(), 0775);
  EXPECT_EQ(StatStampFile(held->Name() + "/Dir.FLG", &identity), dos::kAccessDenied);
  EXPECT_EQ(StatStampFile("", &identity), dos::kFileNotFound);
}

}  // namespace
}  // namespace platform

// A reader's test for a change left half done: the journal is looked for
// under exactly the name a change creates it by (created exclusively), as
// a plain file; no other spelling, no symbolic link, no directory.
#include "sharing/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

class JournalExistsTest : public msgnews::SharedFilesTest {
 protected:
  // A file of `bytes` bytes (a journal of a change in flight: at least 1).
  void Make(const std::string& name, int bytes = 1) {
    const int fd = ::open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
  }
  platform::FileSystem& fs_ = platform::FileSystem::Posix();
  std::string guarded_ = Path("SPORT.DAT");
};

TEST_F(JournalExistsTest, OnlyAPlainFileOfTheExactNameCounts) {
  EXPECT_FALSE(JournalExists(fs_, guarded_));
  Make("sport.jnl");  // not a name a change makes
  EXPECT_FALSE(JournalExists(fs_, guarded_));
  ASSERT_EQ(::symlink(Path("sport.jnl").c_str(), Path("SPORT.JNL").c_str()), 0);
  EXPECT_FALSE(JournalExists(fs_, guarded_));  // a planted link is not followed
  ASSERT_EQ(::unlink(Path("SPORT.JNL").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("SPORT.JNL").c_str(), 0755), 0);
  EXPECT_FALSE(JournalExists(fs_, guarded_));
  ASSERT_EQ(::rmdir(Path("SPORT.JNL").c_str()), 0);
  Make("SPORT.JNL", 0);  // the empty journal that changes keep: none in flight
  EXPECT_FALSE(JournalExists(fs_, guarded_));
  Make("SPORT.JNL");
  EXPECT_TRUE(JournalExists(fs_, guarded_));
  ASSERT_EQ(::chmod(Path("SPORT.JNL").c_str(), 0), 0);  // unreadable: still a change left
  EXPECT_TRUE(JournalExists(fs_, guarded_));
}

}  // namespace
}  // namespace sharing

// A file's commit asks its file system for a write that failed late (it
// closes a duplicate descriptor: a network client writes its cache through
// to its server then, and reports what failed) only where a close can
// report one: on a network or FUSE file system. A local file system's
// close reports nothing, and the commit there needs no call at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/beneath.h"
#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Every descriptor of the process in use while the object lives (its limit
// lowered to what it leaves free, then filled), so that a call that needs
// one more fails.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit low = old_;
    if (low.rlim_cur > 256) low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      taken_.push_back(fd);
    }
  }
  ~NoDescriptorLeft() {
    for (const int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

 private:
  rlimit old_{};
  std::vector<int> taken_;
};

TEST(CommitCloseCheckTest, MadeOnlyWhereACloseCanReportALateWriteError) {
  testsupport::TempDir dir;
  const bool tempIsNetwork = TraitsOf(AT_FDCWD, dir.Path()).lateWriteErrors;
  struct Case {
    bool takenForNetwork;
    // The directory held (its traits read before the file system was taken
    // for a network one): the file opened in it uses the traits it carries.
    bool inHeldDirectory;
    DosCode commitWithoutDescriptors;  // the close check needs one
  };
  const Case cases[] = {{true, false, dos::kTooManyOpenFiles},
                        {false, false, dos::kOk},
                        {true, true, dos::kTooManyOpenFiles},
                        {false, true, dos::kOk}};
  for (const Case& c : cases) {
    if (!c.takenForNetwork && tempIsNetwork) continue;  // $TMPDIR on a network file system
    const auto held = c.inHeldDirectory ? DirectoryHandle::Hold(dir.Path()) : nullptr;
    if (c.inHeldDirectory) {
      ASSERT_NE(held, nullptr);
    }
    TreatEveryFileSystemAsNetwork(c.takenForNetwork);
    std::unique_ptr<File> file;
    ASSERT_EQ(FileSystem::Posix().CreateTruncate(dir.File("F.DAT"), &file), dos::kOk);
    ASSERT_EQ(WriteWhole(*file, 0, "x", 1), dos::kOk);
    DosCode committed = dos::kOk;
    {
      const NoDescriptorLeft full;
      committed = file->Commit();
    }
    TreatEveryFileSystemAsNetwork(false);
    EXPECT_EQ(committed, c.commitWithoutDescriptors)
        << "taken for a network file system: " << c.takenForNetwork << ", in a held directory: " << c.inHeldDirectory;
    // With descriptors to spare, both commit.
    EXPECT_EQ(file->Commit(), dos::kOk);
    EXPECT_EQ(file->Close(), dos::kOk);
  }
}

}  // namespace
}  // namespace platform

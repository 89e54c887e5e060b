// Where a change's lock can be lost (a network or FUSE file system), each
// handle through which the change writes a file holds the fence lock of
// its own (File::HoldFenceLock): a server that released a cut client's
// locks then refuses that client's late writes, on a file system that
// does not reopen locked handles. On a local disk nothing is held there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/journalled_files.h"
#include "sharing/rollback_journal.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

// Whether another open file description could take a write lock on the
// fence byte (2) of `path`.
bool FenceFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 2;
  probe.l_len = 1;
  const bool free = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  ::close(fd);
  return free;
}

class FenceLockTest : public msgnews::SharedFilesTest {
 protected:
  // Opens the data file through a change whose lock may or may not be lost
  // and reports whether the fence byte was held while it was open.
  bool FencedWhileOpen(bool lockMayBeLost) {
    const std::string data = Path("DATA.DAT");
    std::ofstream(data) << "abcdefgh";
    platform::FileSystem& files = platform::FileSystem::Posix();
    std::unique_ptr<platform::File> journal;
    EXPECT_EQ(files.CreateNew(JournalFileName(data), &journal), platform::dos::kOk);
    Ownership ownership;
    ownership.lockMayBeLost = lockMayBeLost;
    JournalledFiles change(files, data, {data}, std::move(journal), false, StampToRenew{}, std::move(ownership));
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(change.OpenExisting(data, &file), platform::dos::kOk);
    const bool fenced = !FenceFree(data);
    std::unique_ptr<platform::File> again;
    EXPECT_EQ(change.OpenExisting(data, &again), platform::dos::kOk) << "two handles of one change";
    EXPECT_EQ(file->Close(), platform::dos::kOk);
    EXPECT_EQ(again->Close(), platform::dos::kOk);
    return fenced;
  }
};

TEST_F(FenceLockTest, WhereTheLockCanBeLostTheWritingHandleHoldsTheFence) {
  EXPECT_TRUE(FencedWhileOpen(true));
  EXPECT_TRUE(FenceFree(Path("DATA.DAT"))) << "the fence goes with the change";
}

TEST_F(FenceLockTest, OnALocalDiskNothingIsHeldThere) { EXPECT_FALSE(FencedWhileOpen(false)); }

}  // namespace
}  // namespace sharing

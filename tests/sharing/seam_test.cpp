// The directory side of the seam: the lock, the stamp and the directories
// made go through the change's file system, so that a test's file system
// sees them, fails them, and (the crash-state recorder) plays them into a
// power cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "sharing/shared_change.h"
#include "sharing/sync_setting.h"
#include "tests/support/crash_state_file_system.h"
#include "tests/support/keyfiles_fault_file_system.h"
#include "tests/support/lock_probe.h"
#include "tests/support/shared_files_fixture.h"

namespace sharing {
namespace {

using keyfiles_test::FaultFileSystem;
namespace dos = platform::dos;

class SeamTest : public msgnews::SharedFilesTest {
 protected:
  std::string Data() {
    std::ofstream(Path("DATA.DAT")) << "abcdefgh";
    return Path("DATA.DAT");
  }
};

// A lock file that the file system cannot open refuses the change, with
// that file system's code, before anything is written.
TEST_F(SeamTest, TheLockFileIsOpenedThroughTheChangesFileSystem) {
  const std::string data = Data();
  FaultFileSystem faults(platform::FileSystem::Posix());
  faults.Arm(FaultFileSystem::Call::kLock, 1, dos::kAccessDenied);
  {
    SharedChange change(faults, data, {data}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    EXPECT_TRUE(faults.Tripped());
    EXPECT_FALSE(change.Ready());
    EXPECT_EQ(change.Refused(), Refusal::kLockFile);
    EXPECT_EQ(change.Problem(), dos::kAccessDenied);
  }
  EXPECT_EQ(faults.Count().locks, 1);
  EXPECT_TRUE(testsupport::LockFree(data));
  // A read takes its lock through it too.
  { SharedRead read(faults, data, sharing::SyncPolicy{}, 1); }
  EXPECT_EQ(faults.Count().locks, 2);
}

// The stamp of a change that keeps it until Stamp() is renewed through the
// change's file system, and a failure there is the change's answer.
TEST_F(SeamTest, TheStampIsRenewedThroughTheChangesFileSystem) {
  const std::string data = Data();
  FaultFileSystem faults(platform::FileSystem::Posix());
  std::vector<std::string> log;
  faults.RecordOrder(&log);
  {
    SharedChange change(faults, data, {data}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    ASSERT_TRUE(change.Ready());
    EXPECT_EQ(change.Stamp(), dos::kOk);
  }
  EXPECT_EQ(faults.Count().stamps, 1);
  EXPECT_NE(std::find(log.begin(), log.end(), "stamp DATA.FLG"), log.end());
  EXPECT_TRUE(msgnews::Exists(Path("DATA.FLG")));
  // A stamp that is there is renewed in place (its length); without one, a
  // new one is made through the file system's RenewStampFile.
  ASSERT_EQ(::unlink(Path("DATA.FLG").c_str()), 0);
  faults.Arm(FaultFileSystem::Call::kStamp, 1, dos::kDiskWriteError);
  {
    SharedChange change(faults, data, {data}, Stamping::kKeep, sharing::SyncPolicy{}, 1);
    ASSERT_TRUE(change.Ready());
    EXPECT_EQ(change.Stamp(), dos::kDiskWriteError);
  }
  faults.RecordOrder(nullptr);
}

TEST_F(SeamTest, ADirectoryIsMadeThroughTheFileSystem) {
  FaultFileSystem faults(platform::FileSystem::Posix());
  std::vector<std::string> log;
  faults.RecordOrder(&log);
  EXPECT_EQ(faults.MakeDirectory(Path("B")), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_directory(Path("B")));
  EXPECT_EQ(log, std::vector<std::string>{"mkdir B"});
  faults.Arm(FaultFileSystem::Call::kMkdir, 1, dos::kAccessDenied);
  EXPECT_EQ(faults.MakeDirectory(Path("C")), dos::kAccessDenied);
  EXPECT_FALSE(msgnews::Exists(Path("C")));
  // Every call of the file kinds leaves the directory side alone.
  faults.Arm(FaultFileSystem::Call::kAny, 1, dos::kAccessDenied);
  EXPECT_EQ(faults.MakeDirectory(Path("D")), dos::kOk);
  faults.RecordOrder(nullptr);
}

// The directory side asked of a change's own files (the journalled files
// the engine works through) reaches the file system underneath, each call
// once: none is answered by the change itself.
TEST_F(SeamTest, TheDirectorySideOfAChangesFilesReachesTheFileSystemBelow) {
  const std::string data = Data();
  FaultFileSystem faults(platform::FileSystem::Posix());
  std::vector<std::string> log;
  faults.RecordOrder(&log);
  SharedChange change(faults, data, {data}, Stamping::kKeep, SyncPolicy{}, 1);
  ASSERT_TRUE(change.Ready());
  platform::FileSystem& files = change.Files();
  log.clear();
  const auto before = faults.Count();
  EXPECT_EQ(files.SyncDirectoryOf(data), dos::kOk);
  EXPECT_EQ(files.MakeDirectory(Path("B")), dos::kOk);
  EXPECT_EQ(files.RenewStampFile(Path("B/X.FLG")), dos::kOk);
  std::unique_ptr<platform::HeldLockFile> lock;
  EXPECT_EQ(files.OpenLock(Path("B/X.LCK"), &lock), dos::kOk);
  EXPECT_EQ(files.RenameToNew(Path("B"), Path("B.removed")), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_directory(Path("B.removed")));
  EXPECT_EQ(log, (std::vector<std::string>{"syncdir DATA.DAT", "mkdir B", "stamp X.FLG", "rename B"}));
  EXPECT_EQ(faults.Count().syncs, before.syncs + 1);
  EXPECT_EQ(faults.Count().renames, before.renames + 1);
  EXPECT_EQ(faults.Count().locks, before.locks + 1);
  // A failure below is the answer of the change's files too.
  faults.Arm(FaultFileSystem::Call::kSync, 1, dos::kDiskWriteError);
  EXPECT_EQ(files.SyncDirectoryOf(data), dos::kDiskWriteError);
  faults.RecordOrder(nullptr);
}

// A power cut after a directory was made and a file written and synced in
// it: until the directory's parent is synced, some state has neither; after
// it, every state keeps the file.
TEST_F(SeamTest, TheCrashStateRecorderSeesADirectoryMadeAndItsParentsSync) {
  const testsupport::TempDir root(testsupport::TempDir::Use::kEntered);
  crashstate::CrashModel model(".");
  crashstate::RecordingFileSystem recording(platform::FileSystem::Posix());
  ASSERT_EQ(recording.MakeDirectory("B"), dos::kOk);
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(recording.CreateNew("B/Message.dat", &file), dos::kOk);
  ASSERT_EQ(platform::WriteWhole(*file, 0, "x", 1), dos::kOk);
  ASSERT_EQ(file->Sync(), dos::kOk);
  ASSERT_EQ(recording.SyncDirectoryOf("B/Message.dat"), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  const std::size_t beforeParentSync = recording.Ops().size();
  ASSERT_EQ(recording.SyncDirectoryOf("B"), dos::kOk);
  const auto holds = [](const crashstate::DiskState& state) {
    const auto it = state.find("B/Message.dat");
    return it != state.end() && it->second == std::vector<std::uint8_t>{'x'};
  };
  bool someLost = false;
  for (const auto& [state, stamp] : model.StatesAfter(recording.Ops(), beforeParentSync, "")) someLost |= !holds(state);
  EXPECT_TRUE(someLost) << "a directory whose parent was never synced may be gone";
  for (const auto& [state, stamp] : model.StatesAfter(recording.Ops(), recording.Ops().size(), ""))
    EXPECT_TRUE(holds(state));
}

// A change follows the sync policy it is given (its network's).
TEST_F(SeamTest, AChangeFollowsTheSyncPolicyItIsGiven) {
  const std::string data = Data();
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given);
    FaultFileSystem faults(platform::FileSystem::Posix());
    std::vector<std::string> log;
    faults.RecordOrder(&log);
    {
      SharedChange change(faults, data, {data}, Stamping::kKeep, SyncPolicy{given, false}, 1);
      ASSERT_TRUE(change.Ready());
      std::unique_ptr<platform::File> file;
      ASSERT_EQ(change.Files().OpenExisting(data, &file), dos::kOk);
      ASSERT_EQ(platform::WriteWhole(*file, 0, "X", 1), dos::kOk);
      ASSERT_EQ(file->Close(), dos::kOk);
      EXPECT_EQ(change.Stamp(), dos::kOk);
    }
    faults.RecordOrder(nullptr);
    bool synced = false;
    for (const std::string& entry : log) synced |= entry.rfind("sync", 0) == 0;
    EXPECT_EQ(synced, given);
  }
  EXPECT_EQ(msgnews::ReadFileBytes(data), "Xbcdefgh");
}

}  // namespace
}  // namespace sharing

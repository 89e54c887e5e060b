// DirectoryHandle: a directory resolved beneath a base and held open. Files
// opened through its Name() stay in that directory when the path it was
// reached by is swapped for a symbolic link afterwards; the lock and stamp
// opens still refuse a symbolic link as the file's own name.
#include "platform/beneath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/lock_file.h"
#include "platform/stamp_file.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Entries of a directory, hidden ones (a stamp's temporary name) included.
int EntryCount(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

class DirectoryHandleTest : public ::testing::Test {
 protected:
  DirectoryHandleTest() {
    ::mkdir(base_.File("B").c_str(), 0775);
    ::mkdir(outside_.File("X").c_str(), 0775);
  }

  // B moves to B.old and a symbolic link to the outside directory takes its name.
  void SwapForLink() {
    ASSERT_EQ(std::rename(base_.File("B").c_str(), base_.File("B.old").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.File("X").c_str(), base_.File("B").c_str()), 0);
  }

  testsupport::TempDir base_;
  testsupport::TempDir outside_;
};

TEST_F(DirectoryHandleTest, OpensOnlyWhatIsDirectoryBeneath) {
  ASSERT_EQ(::symlink(outside_.File("X").c_str(), base_.File("LINK").c_str()), 0);
  for (const char* relative : {"B", "", "./B/", "B/../B"}) {
    const auto handle = DirectoryHandle::OpenBeneath(base_.Path(), relative);
    ASSERT_NE(handle, nullptr) << relative;
    EXPECT_TRUE(handle->Pinned());
    // The name is the path a user knows; files named by it go through the descriptor.
    EXPECT_EQ(handle->Name().rfind(base_.Path(), 0), 0u) << handle->Name();
    EXPECT_EQ(LocateFile(handle->Name() + "/Message.dat").name, "Message.dat");
  }
  for (const std::string& relative : {std::string("LINK"), std::string(".."), std::string("B/../.."), outside_.File("X"),
                                      std::string("NONE")}) {
    EXPECT_EQ(DirectoryHandle::OpenBeneath(base_.Path(), relative), nullptr) << relative;
  }
}

// A rename anywhere while a path through ".." is resolved makes the
// kernel's beneath lookup answer "try again": it is tried again, never
// taken for a path that leaves the base.
TEST_F(DirectoryHandleTest, RenamesElsewhereNeverRefuseAPathThatStaysBeneath) {
  const std::string one = outside_.File("R1");
  const std::string two = outside_.File("R2");
  std::ofstream(one) << "x";
  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    while (!stop) {
      (void)std::rename(one.c_str(), two.c_str());
      (void)std::rename(two.c_str(), one.c_str());
    }
  });
  int refused = 0;
  for (int i = 0; i < 5000; ++i)
    if (DirectoryHandle::OpenBeneath(base_.Path(), "B/../B") == nullptr) ++refused;
  stop = true;
  renamer.join();
  EXPECT_EQ(refused, 0);
}

TEST_F(DirectoryHandleTest, SwapAfterTheResolutionRedirectsNothing) {
  const auto handle = DirectoryHandle::OpenBeneath(base_.Path(), "B");
  ASSERT_NE(handle, nullptr);
  SwapForLink();
  const std::string dir = handle->Name();

  std::unique_ptr<HeldLockFile> held;
  ASSERT_EQ(TryLockFile(dir + "/Message.lck", &held), dos::kOk);
  ASSERT_EQ(ReplaceStampFile(dir + "/Message.FLG"), dos::kOk);
  StampIdentity identity;
  EXPECT_EQ(ReadStampFile(dir + "/Message.FLG", &identity), dos::kOk);
  std::unique_ptr<File> file;
  ASSERT_EQ(FileSystem::Posix().CreateTruncate(dir + "/Message.dat", &file), dos::kOk);
  file->Close();
  held.reset();

  EXPECT_EQ(EntryCount(outside_.File("X")), 0);
  // The lock, the stamp and the data file, and no temporary name of the stamp.
  EXPECT_EQ(EntryCount(base_.File("B.old")), 3);
}

TEST_F(DirectoryHandleTest, LockAndStampOpensStillRefuseALinkAsTheirOwnName) {
  const std::string target = outside_.File("X") + "/x";
  std::ofstream(target) << "keep";
  for (const auto& name : {"Message.lck", "Message.FLG"})
    ASSERT_EQ(::symlink(target.c_str(), (base_.File("B") + "/" + name).c_str()), 0);
  const auto handle = DirectoryHandle::OpenBeneath(base_.Path(), "B");
  ASSERT_NE(handle, nullptr);
  const std::string dir = handle->Name();

  std::unique_ptr<HeldLockFile> held;
  EXPECT_EQ(TryLockFile(dir + "/Message.lck", &held), dos::kAccessDenied);
  EXPECT_EQ(TouchLockFile(dir + "/Message.lck"), dos::kAccessDenied);
  StampIdentity identity;
  EXPECT_EQ(ReadStampFile(dir + "/Message.FLG", &identity), dos::kAccessDenied);
  // The stamp's replacement puts a plain file in the link's place.
  EXPECT_EQ(ReplaceStampFile(dir + "/Message.FLG"), dos::kOk);
  struct stat st {};
  ASSERT_EQ(::lstat((base_.File("B") + "/Message.FLG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(LocateFileTest, OnlyNamesDirectlyInALiveHeldDirectoryGoThroughIt) {
  testsupport::TempDir base;
  ASSERT_EQ(::mkdir(base.File("B").c_str(), 0775), 0);
  ASSERT_EQ(::mkdir(base.File("B/SUB").c_str(), 0775), 0);
  const std::string dir = base.File("B");
  {
    auto held = DirectoryHandle::OpenBeneath(base.Path(), "B");
    ASSERT_NE(held, nullptr);
    EXPECT_NE(LocateFile(dir + "/Message.dat").dirFd, AT_FDCWD);
    EXPECT_EQ(ReadableFileName(dir + "/Message.dat"), dir + "/Message.dat");
    for (const std::string& name : {dir, dir + "/", dir + "/SUB/Message.dat", dir + "X/Message.dat",
                                    std::string("B/Message.dat")}) {
      const FileAt at = LocateFile(name);
      EXPECT_EQ(at.dirFd, AT_FDCWD) << name;
      EXPECT_EQ(at.name, name);
    }
  }
  EXPECT_EQ(LocateFile(dir + "/Message.dat").dirFd, AT_FDCWD);
}

}  // namespace
}  // namespace platform

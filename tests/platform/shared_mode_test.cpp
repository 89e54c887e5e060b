// Permission bits of what the system creates: the umask is followed, a
// setgid directory (a network shared by a group) makes files writable by
// the group, and nothing is ever writable by others. Every way the
// platform creates a file or a directory is checked under the umasks 022,
// 002 and 077, in a plain and in a setgid directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/beneath.h"
#include "platform/directories.h"
#include "platform/file_system.h"
#include "platform/lock_file.h"
#include "platform/shared_mode.h"
#include "platform/stamp_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SharedFileMode, FollowsTheUmaskAndTheSetgidParent) {
  struct Case {
    unsigned created, parent, expected;
  };
  const Case cases[] = {
      {0644, 0755, 0644},     // umask 022
      {0664, 0775, 0664},     // umask 002
      {0600, 0700, 0600},     // umask 077
      {0666, 0777, 0664},     // umask 000: never writable by others
      {0644, 02775, 0664},    // setgid: the group as the owner
      {0600, 02770, 0660},    // setgid under umask 077
      {0666, 02777, 0664},    // setgid under umask 000
      {02755, 02775, 02775},  // a directory keeps its inherited setgid bit
      {02700, 02770, 02770},
      {0400, 02770, 0440},    // a read-only owner gives a read-only group
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SharedFileMode(c.created, c.parent), c.expected)
        << std::oct << c.created << " in " << c.parent;
  }
}

TEST(ParentDirectoryOf, NamesTheDirectoryToOpen) {
  EXPECT_EQ(platform::ParentDirectoryOf("MM.DAT"), ".");
  EXPECT_EQ(platform::ParentDirectoryOf("a/b/MM.DAT"), "a/b");
  EXPECT_EQ(platform::ParentDirectoryOf("/MM.DAT"), "/");
  EXPECT_EQ(platform::ParentDirectoryOf("a/B/"), "a");
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskFor() { ::umask(old_); }
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;

 private:
  mode_t old_;
};

// Each way a file comes into being; returns the DOS code.
struct Maker {
  const char* what;
  std::function<int(const std::string&)> make;
};

const Maker kFileMakers[] = {
    {"CreateTruncate",
     [](const std::string& path) {
       std::unique_ptr<platform::File> file;
       return platform::FileSystem::Posix().CreateTruncate(path, &file);
     }},
    {"TryLockFile",
     [](const std::string& path) {
       std::unique_ptr<platform::HeldLockFile> held;
       return platform::TryLockFile(path, &held);
     }},
    {"CreateNew",
     [](const std::string& path) {
       std::unique_ptr<platform::File> file;
       return platform::FileSystem::Posix().CreateNew(path, &file);
     }},
    {"CreateNewAt",
     [](const std::string& path) {
       const auto held = platform::DirectoryHandle::Hold(platform::ParentDirectoryOf(path));
       if (!held) return platform::dos::kPathNotFound;
       std::unique_ptr<platform::File> file;
       return held->CreateNewAt(path.substr(path.rfind('/') + 1), platform::DirectoryHandle::NewFile::kShared, &file);
     }},
    {"ReplaceStampFile", [](const std::string& path) { return platform::ReplaceStampFile(path); }},
    {"CreateStampFile", [](const std::string& path) { return platform::CreateStampFile(path); }},
};

struct Setting {
  mode_t umask;
  bool setgid;
  unsigned file, directory;
};

const Setting kSettings[] = {
    {022, false, 0644, 0755}, {002, false, 0664, 0775}, {077, false, 0600, 0700},
    {022, true, 0664, 02775}, {002, true, 0664, 02775}, {077, true, 0660, 02770},
    {000, false, 0664, 0775},
};

TEST(SharedFileMode, EveryCreatedFileAndDirectory) {
  for (const Setting& s : kSettings) {
    testsupport::TempDir dir;
    // The directory of the test's network; chmod is not subject to the umask.
    ASSERT_EQ(::chmod(dir.Path().c_str(), s.setgid ? 02775 : 0755), 0);
    if (s.setgid && (ModeOf(dir.Path()) & S_ISGID) == 0) GTEST_SKIP() << "setgid directories not allowed here";
    UmaskFor mask(s.umask);
    const std::string where = "umask " + std::to_string(s.umask) + (s.setgid ? " setgid" : "");
    for (const Maker& maker : kFileMakers) {
      const std::string path = dir.File(std::string(maker.what) + ".DAT");
      ASSERT_EQ(maker.make(path), 0) << maker.what << ", " << where;
      EXPECT_EQ(ModeOf(path), s.file) << std::oct << maker.what << ", " << where;
    }
    ASSERT_EQ(platform::MakeSharedDirectories(dir.File("menus/deep/A")), 0) << where;
    for (const char* name : {"menus", "menus/deep", "menus/deep/A"})
      EXPECT_EQ(ModeOf(dir.File(name)), s.directory) << std::oct << name << ", " << where;
    // A file in a directory the system made keeps the rule.
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(platform::FileSystem::Posix().CreateTruncate(dir.File("menus/deep/A/MM.DAT"), &file), 0);
    EXPECT_EQ(ModeOf(dir.File("menus/deep/A/MM.DAT")), s.file) << std::oct << where;
  }
}

TEST(SharedFileMode, AnExistingFileKeepsItsBits) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 02775), 0);
  std::unique_ptr<platform::File> file;
  const std::string path = dir.File("Message.dat");
  ASSERT_EQ(platform::FileSystem::Posix().CreateTruncate(path, &file), 0);
  file.reset();
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);  // its owner made it private
  ASSERT_EQ(platform::FileSystem::Posix().CreateTruncate(path, &file), 0);
  EXPECT_EQ(ModeOf(path), 0600u);
  std::unique_ptr<platform::HeldLockFile> held;
  const std::string lock = dir.File("Message.lck");
  ASSERT_EQ(platform::TryLockFile(lock, &held), 0);
  held.reset();
  ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
  ASSERT_EQ(platform::TryLockFile(lock, &held), 0);
  EXPECT_EQ(ModeOf(lock), 0640u);
}

}  // namespace

// Directories the setup tools make: under the umask, group-writable in a
// setgid directory, existing ones kept, anything else refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/directories.h"
#include "tests/support/temp_dir.h"

namespace {

// lstat reports a symbolic link as itself, not as its target. A failed call gives 0, which S_ISDIR
// refuses, so the S_ISDIR check must accompany a test for absent permission bits: a missing path
// would pass that one too.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The umask belongs to the whole process, so the old one is put back when the scope ends, also
// when an ASSERT leaves the test early.
class RestoreUmask {
 public:
  explicit RestoreUmask(mode_t mask) : old_(::umask(mask)) {}
  ~RestoreUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(MakeSharedDirectory, PrivateUnderAStrictUmaskGroupWritableInASetgidParent) {
  testsupport::TempDir dir;
  RestoreUmask strict(077);
  ASSERT_EQ(platform::MakeSharedDirectory(dir.File("A")), 0);
  EXPECT_TRUE(S_ISDIR(ModeOf(dir.File("A"))));
  EXPECT_EQ(ModeOf(dir.File("A")) & 0077, 0u);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 02775), 0);
  ASSERT_EQ(platform::MakeSharedDirectory(dir.File("B")), 0);
  // Mask 077 alone would leave 0700; the setgid parent brings the group's 0070 back, while others
  // still get nothing.
  EXPECT_EQ(ModeOf(dir.File("B")) & 0077, 0070u);
  EXPECT_EQ(platform::MakeSharedDirectory(dir.File("A")), 0);  // already there
}

TEST(MakeSharedDirectory, KeepsTheGroupOfASetgidParent) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 02775), 0);
  ASSERT_EQ(platform::MakeSharedDirectory(dir.File("B")), 0);
  EXPECT_TRUE(ModeOf(dir.File("B")) & S_ISGID);
}

TEST(MakeSharedDirectory, RefusesFilesLinksAndMissingParents) {
  testsupport::TempDir dir;
  { std::ofstream file(dir.File("file")); file << "x"; }
  ASSERT_EQ(::symlink(dir.Path().c_str(), dir.File("link").c_str()), 0);
  EXPECT_NE(platform::MakeSharedDirectory(dir.File("file")), 0);
  // The link leads to an existing directory and is refused all the same.
  EXPECT_NE(platform::MakeSharedDirectory(dir.File("link")), 0);
  EXPECT_EQ(platform::MakeSharedDirectory(dir.File("no/such")), 3);  // path not found
  EXPECT_NE(platform::MakeSharedDirectory(""), 0);
}

TEST(MakeSharedDirectories, MakesTheWholePath) {
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 02775), 0);
  RestoreUmask strict(077);
  ASSERT_EQ(platform::MakeSharedDirectories(dir.File("menus/deep/A")), 0);
  // The first and the last new directory are both checked, so the group bits must reach further
  // than the final component.
  EXPECT_EQ(ModeOf(dir.File("menus")) & 0070, 0070u);
  EXPECT_EQ(ModeOf(dir.File("menus/deep/A")) & 0070, 0070u);
  { std::ofstream file(dir.File("menus/flat")); file << "x"; }
  EXPECT_NE(platform::MakeSharedDirectories(dir.File("menus/flat/A")), 0);
}

}  // namespace

// Replacing a file with a complete new one (the menu file's save): the old
// file's permissions stay, a symbolic link at the name is replaced itself
// (the file it led to, perhaps outside, is never written), and names match
// without regard to case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PosixReplaceTest, TheNewFileTakesTheOldOnesPlaceAndPermissions) {
  testsupport::TempDir dir;
  WriteText(dir.File("MM.DAT"), "old");
  ASSERT_EQ(::chmod(dir.File("MM.DAT").c_str(), 0600), 0);
  WriteText(dir.File("MM.DAT.new"), "new");
  ASSERT_EQ(::chmod(dir.File("MM.DAT.new").c_str(), 0664), 0);
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("MM.DAT")), "new");
  EXPECT_NE(::access(dir.File("MM.DAT.new").c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("MM.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(PosixReplaceTest, ALinkIsReplacedItselfAndWhatItLedToStaysAsItWas) {
  testsupport::TempDir dir;
  WriteText(dir.File("real.dat"), "old");
  ASSERT_EQ(::chmod(dir.File("real.dat").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.File("real.dat").c_str(), dir.File("MM.DAT").c_str()), 0);
  WriteText(dir.File("MM.DAT.new"), "new");
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("MM.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadText(dir.File("MM.DAT")), "new");
  EXPECT_EQ(ReadText(dir.File("real.dat")), "old");
  ASSERT_EQ(::stat(dir.File("real.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What would be put in place must be a file of its own: a new file that is
// a second name of another file, or a symbolic link, is refused and the
// old file stays.
TEST(PosixReplaceTest, ANewFileOfTwoNamesOrALinkIsNotPutInPlace) {
  testsupport::TempDir dir;
  WriteText(dir.File("MM.DAT"), "old");
  WriteText(dir.File("other"), "other");
  ASSERT_EQ(::link(dir.File("other").c_str(), dir.File("two.new").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("other").c_str(), dir.File("link.new").c_str()), 0);
  for (const char* from : {"two.new", "link.new"}) {
    SCOPED_TRACE(from);
    EXPECT_EQ(FileSystem::Posix().Replace(dir.File(from), dir.File("MM.DAT")), dos::kAccessDenied);
    EXPECT_EQ(ReadText(dir.File("MM.DAT")), "old");
  }
}

TEST(PosixReplaceTest, NamesMatchWithoutRegardToCase) {
  testsupport::TempDir dir;
  WriteText(dir.File("mm.dat"), "old");
  WriteText(dir.File("mm.dat.new"), "new");
  EXPECT_EQ(FileSystem::Posix().Replace(dir.File("MM.DAT.new"), dir.File("MM.DAT")), dos::kOk);
  EXPECT_EQ(ReadText(dir.File("mm.dat")), "new");
  EXPECT_NE(::access(dir.File("mm.dat.new").c_str(), F_OK), 0);
  WriteText(dir.File("left.new"), "x");
  EXPECT_EQ(FileSystem::Posix().Remove(dir.File("LEFT.NEW")), dos::kOk);
  EXPECT_NE(::access(dir.File("left.new").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace platform
